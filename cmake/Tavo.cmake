# Helpers shared by every folder's CMakeLists.txt.

# tavo_tests(LABEL <folder label> LIBS <targets...> [SOURCES <files...>])
# Builds one GoogleTest program from the folder's tests/*.cpp (or the given SOURCES) and registers
# each test case with CTest under the label, e.g. "platform/win32", so `ctest -L platform/win32` runs
# that folder's tests.
function(tavo_tests)
  if(NOT TAVO_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "LABEL;NAME" "LIBS;SOURCES" ${ARGN})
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
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    PROPERTIES LABELS "${T_LABEL}" TIMEOUT 600
      ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0"
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
endfunction()
