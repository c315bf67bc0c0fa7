# Helpers shared by every folder's CMakeLists.txt.

# tavo_tests(LABEL <folder label> LIBS <targets...> [SOURCES <files...>] [ISOLATED <suites...>])
# Builds one GoogleTest program from the folder's tests/*.cpp (or the given SOURCES) and registers
# each test suite with CTest under the label, e.g. "platform/win32", so `ctest -L platform/win32` runs
# that folder's tests and `ctest -R '^Drives$'` one suite. The cases of an ISOLATED suite run one
# process each, as "Suite.Case".
function(tavo_tests)
  if(NOT TAVO_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "LABEL;NAME" "LIBS;SOURCES;ISOLATED" ${ARGN})
  if(NOT T_SOURCES)
    file(GLOB T_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  endif()
  if(NOT T_SOURCES)
    return()
  endif()
  if(NOT T_NAME)
    string(REPLACE "/" "_" T_NAME "${T_LABEL}")
    set(T_NAME "${T_NAME}_tests")
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  # One test per suite, registered when ctest runs (see cmake/GTestSuites.cmake).
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_include.cmake")
  set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_suites.cmake")
  set(env "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"if(EXISTS [==[$<TARGET_FILE:${T_NAME}>]==])
  if(NOT EXISTS [==[${ctest_file}]==] OR
     NOT [==[${ctest_file}]==] IS_NEWER_THAN [==[$<TARGET_FILE:${T_NAME}>]==] OR
     NOT [==[${ctest_file}]==] IS_NEWER_THAN [==[${PROJECT_SOURCE_DIR}/cmake/GTestSuites.cmake]==] OR
     NOT [==[${ctest_file}]==] IS_NEWER_THAN \${CMAKE_CURRENT_LIST_FILE})
    set(EXE [==[$<TARGET_FILE:${T_NAME}>]==])
    set(WORKING_DIR [==[${CMAKE_BINARY_DIR}]==])
    set(LABELS [==[${T_LABEL}]==])
    set(ENV [==[${env}]==])
    set(CTEST_FILE [==[${ctest_file}]==])
    set(ISOLATED [==[${T_ISOLATED}]==])
    include([==[${PROJECT_SOURCE_DIR}/cmake/GTestSuites.cmake]==])
  endif()
  include([==[${ctest_file}]==])
else()
  add_test(${T_NAME}_NOT_BUILT ${T_NAME}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# tavo_scenes_first()
# Called at the end of a folder that registers end-to-end scenes ("e2e." tests): ctest, which has no
# timings yet in a fresh build, starts them before the short tests, so that the short ones fill the
# cores around them and no long scene runs alone at the end. Later runs use the measured timings.
# A scene's time-out only ends a hang: on a busy 2-core machine a scene takes several times what it
# takes alone, so none ends before 15 minutes.
function(tavo_scenes_first)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(t IN LISTS tests)
    if(t MATCHES "^e2e\\.")
      get_test_property(${t} TIMEOUT timeout)
      if(NOT timeout OR timeout LESS 900)
        set(timeout 900)
      endif()
      set_tests_properties(${t} PROPERTIES COST 1000 TIMEOUT ${timeout})
    endif()
  endforeach()
endfunction()

# tavo_fuzz(NAME <target> SOURCES <files...> [LIBS <targets...>] [INCLUDES <folders...>]
#           [DEFINES <definitions...>] [LABEL <label>])
# One fuzz target over a parser that outside bytes reach, and its corpus fuzz/corpus/<target>/ in
# the folder. With -DTAVO_FUZZ=ON (clang; see the top CMakeLists.txt) it is a libFuzzer program.
# In a test build it is a replay program (tests/support/src/fuzz_replay.cpp) that feeds every
# corpus file through the target once, under the build's sanitizers, as the CTest test
# "fuzz.<target>" (labels: the folder's path and "fuzz"; not in the ThreadSanitizer build, whose
# test programs are the threaded subsystems' only): a short regression check of what fuzzing
# found, not a fuzzing run (a target without corpus files is reported as skipped). Inputs worth
# keeping (crashes once fixed, new coverage) go into the corpus folder.
function(tavo_fuzz)
  cmake_parse_arguments(F "" "NAME;LABEL" "SOURCES;LIBS;INCLUDES;DEFINES" ${ARGN})
  if(TAVO_FUZZ)
    add_executable(${F_NAME} ${F_SOURCES})
    target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
  elseif(TAVO_TESTS AND NOT TAVO_TSAN)
    add_executable(${F_NAME} ${F_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/src/fuzz_replay.cpp)
    if(NOT F_LABEL)
      file(RELATIVE_PATH F_LABEL ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    endif()
    add_test(NAME fuzz.${F_NAME} COMMAND ${F_NAME} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${F_NAME})
    set_tests_properties(fuzz.${F_NAME} PROPERTIES LABELS "${F_LABEL};fuzz" TIMEOUT 300 SKIP_RETURN_CODE 77
      ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0")
  else()
    return()
  endif()
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  if(F_INCLUDES)
    target_include_directories(${F_NAME} PRIVATE ${F_INCLUDES})
  endif()
  if(F_DEFINES)
    target_compile_definitions(${F_NAME} PRIVATE ${F_DEFINES})
  endif()
endfunction()

# tavo_resources(TARGET <target> FOLDER <resource folder> [SYMBOL <function>] [EXPORT] [BASE <folder>])
# Compiles the resource folder (tools/rescomp) into a source of constant tables added to the target.
# The tables are reached through extern "C" const gui::ResourceTable* <function>() (default
# <target>_resources); EXPORT makes that function visible from a shared library. BASE names the
# folder a translation builds on (dialog layouts, dialogs and menus it leaves out).
function(tavo_resources)
  cmake_parse_arguments(R "EXPORT" "TARGET;FOLDER;SYMBOL;BASE" "" ${ARGN})
  get_filename_component(folder "${R_FOLDER}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT R_SYMBOL)
    string(MAKE_C_IDENTIFIER "${R_TARGET}_resources" R_SYMBOL)
  endif()
  set(folders ${folder})
  set(options)
  if(R_EXPORT)
    list(APPEND options --export)
  endif()
  if(R_BASE)
    get_filename_component(base "${R_BASE}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND folders ${base})
    list(APPEND options --base ${base})
  endif()
  set(inputs)
  foreach(f IN LISTS folders)
    file(GLOB found CONFIGURE_DEPENDS
      ${f}/*.str ${f}/*.menu ${f}/*.dlg
      ${f}/bitmap/* ${f}/icon/* ${f}/cursor/* ${f}/rcdata/* ${f}/custom/*/*)
    list(APPEND inputs ${found})
  endforeach()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${R_TARGET}_resources.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
            $<TARGET_FILE:rescomp> ${folder} ${out} ${R_SYMBOL} ${options}
    DEPENDS rescomp ${inputs}
    COMMENT "Compiling the resources of ${R_TARGET}"
    VERBATIM)
  target_sources(${R_TARGET} PRIVATE ${out})
  target_include_directories(${R_TARGET} PRIVATE
    $<TARGET_PROPERTY:gui,INTERFACE_INCLUDE_DIRECTORIES>
    $<TARGET_PROPERTY:win32,INTERFACE_INCLUDE_DIRECTORIES>)
endfunction()

# tavo_language_library(NAME <program><language> FOLDER <translation folder> BASE <program's folder>)
# A resource-only shared library beside the program ("lib<NAME>.so", which LoadLibrary finds as
# "<NAME>.DLL"); it exports its tables for the resource layer.
function(tavo_language_library)
  cmake_parse_arguments(L "" "NAME;FOLDER;BASE" "" ${ARGN})
  add_library(${L_NAME} SHARED)
  set_target_properties(${L_NAME} PROPERTIES CXX_VISIBILITY_PRESET hidden)
  tavo_resources(TARGET ${L_NAME} FOLDER ${L_FOLDER} BASE ${L_BASE} SYMBOL TavoResources EXPORT)
endfunction()
