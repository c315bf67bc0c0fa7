# Run by ctest (through a folder's TEST_INCLUDE_FILES) before the tests: lists the cases of one
# GoogleTest program and registers one test per suite, which runs the suite's cases in one process
# (`--gtest_filter=<suite>.*`). A start of a sanitized test program costs about a second, so one
# process per case cost more than many of the cases themselves. A failing case is named in the
# output ("[  FAILED  ] Suite.Case"), which ctest prints for a failed test.
# Suites named in ISOLATED keep one process per case: their cases share state of the code under test
# that one case leaves behind for the next.
# Variables: EXE, WORKING_DIR, LABELS, ENV, CTEST_FILE, ISOLATED.
execute_process(COMMAND "${EXE}" --gtest_list_tests
                WORKING_DIRECTORY "${WORKING_DIR}"
                TIMEOUT 120
                OUTPUT_VARIABLE listing
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  string(REPLACE ";" "\\;" listing "${listing}")
  file(WRITE "${CTEST_FILE}" "add_test([==[${EXE}_LIST_FAILED]==] ${EXE}_LIST_FAILED)\n")
  message(WARNING "Listing the tests of ${EXE} failed (${result})")
  return()
endif()
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(count_${suite} 0)
    set(disabled_${suite} 0)
  elseif(suite AND line MATCHES "^  ([^ ]+)")
    math(EXPR count_${suite} "${count_${suite}} + 1")
    list(APPEND cases_${suite} "${CMAKE_MATCH_1}")
    if(CMAKE_MATCH_1 MATCHES "^DISABLED_")
      math(EXPR disabled_${suite} "${disabled_${suite}} + 1")
    endif()
  endif()
endforeach()
set(out "")
foreach(suite IN LISTS suites)
  set(name "${suite}")
  if(suite MATCHES "^DISABLED_" OR count_${suite} EQUAL disabled_${suite})
    set(disabled TRUE)
  else()
    set(disabled FALSE)
  endif()
  # Ten minutes for the first case and five for each further one, two hours at most: a time-out
  # bounds a hang, it never measures speed.
  math(EXPR timeout "600 + 300 * (${count_${suite}} - 1)")
  if(timeout GREATER 7200)
    set(timeout 7200)
  endif()
  list(FIND ISOLATED "${suite}" isolated)
  if(NOT isolated EQUAL -1)
    foreach(case IN LISTS cases_${suite})
      if(case MATCHES "^DISABLED_")
        continue()
      endif()
      string(APPEND out "add_test([==[${suite}.${case}]==] [==[${EXE}]==] [==[--gtest_filter=${suite}.${case}]==])\n")
      string(APPEND out "set_tests_properties([==[${suite}.${case}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIR}]==] "
                        "LABELS [==[${LABELS}]==] TIMEOUT 600 ENVIRONMENT [==[${ENV}]==])\n")
    endforeach()
    continue()
  endif()
  string(APPEND out "add_test([==[${name}]==] [==[${EXE}]==] [==[--gtest_filter=${suite}.*]==])\n")
  string(APPEND out "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIR}]==] "
                    "LABELS [==[${LABELS}]==] TIMEOUT ${timeout} ENVIRONMENT [==[${ENV}]==] "
                    "DISABLED ${disabled})\n")
endforeach()
file(WRITE "${CTEST_FILE}" "${out}")
