# ostrel_add_test_suites(<target> [PREFIX <text>] [TIMEOUT <s>] [PROPERTIES <name> <value>...])
#
# Registers one CTest test per GoogleTest suite of <target>: the suite's tests
# run in one process (--gtest_filter=<suite>.*), so a process and its Qt
# start-up are paid per suite rather than per test; every test still runs and
# reports under its own name in the output. The suites are listed from the
# executable when CTest runs (as gtest_discover_tests's PRE_TEST mode does),
# so a new suite needs no new configure. TIMEOUT is per test of a suite (a
# suite gets that many seconds per test, at most 900 in all).

set(_OSTREL_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/GTestSuitesAdd.cmake)

function(ostrel_add_test_suites target)
  cmake_parse_arguments(ARG "" "PREFIX;TIMEOUT" "PROPERTIES" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  set(suites_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake)
  # PROPERTIES reach set_tests_properties as they were given, one argument each.
  set(properties "")
  foreach(item IN LISTS ARG_PROPERTIES)
    string(APPEND properties " [==[${item}]==]")
  endforeach()
  file(GENERATE OUTPUT ${include_file} CONTENT
"set(OSTREL_SUITES_EXE [==[$<TARGET_FILE:${target}>]==])
set(OSTREL_SUITES_FILE [==[${suites_file}]==])
set(OSTREL_SUITES_PREFIX [==[${ARG_PREFIX}]==])
set(OSTREL_SUITES_TIMEOUT ${ARG_TIMEOUT})
set(OSTREL_SUITES_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(OSTREL_SUITES_PROPERTIES [===[${properties}]===])
set(OSTREL_SUITES_INCLUDE [==[${include_file}]==])
include([==[${_OSTREL_SUITES_SCRIPT}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
