# Runs parsimo_index so that it fails (0 MB: a file too short to analyse) and checks that it says so
# and that its folder is empty afterwards.
file(REMOVE_RECURSE ${FOLDER})
file(MAKE_DIRECTORY ${FOLDER})
execute_process(COMMAND ${PROGRAM} 0 ${FOLDER} RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
file(GLOB left ${FOLDER}/*)
file(REMOVE_RECURSE ${FOLDER})
if(rc EQUAL 0)
  message(FATAL_ERROR "parsimo_index succeeded on a file it cannot analyse")
endif()
if(left)
  message(FATAL_ERROR "parsimo_index left ${left}")
endif()
