# Read by CTest (see GTestSuites.cmake): lists the suites of one test
# executable, again only when the executable is newer than the list, and adds
# one test per suite.
#
# In: OSTREL_SUITES_EXE, _FILE (the list kept between runs), _PREFIX, _TIMEOUT,
# _DIR (where the tests run), _PROPERTIES (quoted arguments), _INCLUDE (the
# file that set these; a change to it lists the suites again).

get_filename_component(_exe_name "${OSTREL_SUITES_EXE}" NAME)
if(NOT EXISTS "${OSTREL_SUITES_EXE}")
  add_test("${_exe_name}_NOT_BUILT" "${_exe_name}_NOT_BUILT")
  return()
endif()

if(NOT EXISTS "${OSTREL_SUITES_FILE}"
   OR "${OSTREL_SUITES_EXE}" IS_NEWER_THAN "${OSTREL_SUITES_FILE}"
   OR "${OSTREL_SUITES_INCLUDE}" IS_NEWER_THAN "${OSTREL_SUITES_FILE}"
   OR "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${OSTREL_SUITES_FILE}")
  execute_process(COMMAND "${OSTREL_SUITES_EXE}" --gtest_list_tests
    WORKING_DIRECTORY "${OSTREL_SUITES_DIR}"
    OUTPUT_VARIABLE _listing ERROR_VARIABLE _errors RESULT_VARIABLE _result TIMEOUT 120)
  if(NOT _result EQUAL 0)
    # Shown as a failing test rather than stopping every other area's tests.
    add_test("${_exe_name}_LIST_FAILED" "${OSTREL_SUITES_EXE}" --gtest_list_tests)
    return()
  endif()
  string(REPLACE ";" "\\;" _listing "${_listing}")
  string(REPLACE "\n" ";" _lines "${_listing}")
  set(_suites "")
  set(_suite "")
  foreach(_line IN LISTS _lines)
    if(_line MATCHES "^([^ #][^ ]*)\\.( *#.*)?$")
      set(_suite "${CMAKE_MATCH_1}")
      if(_suite MATCHES "^DISABLED_|/DISABLED_")
        set(_suite "")
      else()
        list(APPEND _suites "${_suite}")
        set(_count_${_suite} 0)
      endif()
    elseif(_suite AND _line MATCHES "^  ([^ ]+)")
      if(NOT CMAKE_MATCH_1 MATCHES "^DISABLED_")
        math(EXPR _count_${_suite} "${_count_${_suite}} + 1")
      endif()
    endif()
  endforeach()
  set(_script "")
  foreach(_suite IN LISTS _suites)
    if(_count_${_suite} EQUAL 0)
      continue()
    endif()
    math(EXPR _timeout "${OSTREL_SUITES_TIMEOUT} * ${_count_${_suite}}")
    if(_timeout GREATER 900)
      set(_timeout 900)
    endif()
    string(APPEND _script
      "add_test([==[${OSTREL_SUITES_PREFIX}${_suite}]==] [==[${OSTREL_SUITES_EXE}]==] [==[--gtest_filter=${_suite}.*]==])\n"
      "set_tests_properties([==[${OSTREL_SUITES_PREFIX}${_suite}]==] PROPERTIES ${OSTREL_SUITES_PROPERTIES} TIMEOUT ${_timeout})\n")
  endforeach()
  file(WRITE "${OSTREL_SUITES_FILE}" "${_script}")
endif()
include("${OSTREL_SUITES_FILE}")
