# Run by a test program's POST_BUILD step (cmake -P): lists the program's
# test cases and writes CTEST_FILE, which ctest reads, with one test per
# test suite, "<folder>/<Suite>": `<program> --gtest_filter=<Suite>.*`.
#
# One process per suite, not per case: starting a test program (loading its
# libraries, the fonts, ICU's data; for the desktop's tests a virtual X
# server and the web engine's processes) cost more than many of its cases,
# and a fresh CI run started some 3,100 of them. A suite's cases already
# share a fixture, and every case starts on a fresh sandbox and reset shared
# objects (tests/support/TestMain.cpp), so they run one after another in
# one process as they do under a whole-program run.
#
# What a per-case process gave is kept:
# - a case that hangs is stopped on its own, naming itself: the test main
#   enforces NIMBRA_CASE_TIMEOUT seconds per case (times the wait scale:
#   tests/support/WaitScale.h);
#   the suite's ctest TIMEOUT is only a backstop above the sum of those;
# - a failure names its case in the output ctest shows, and scripts/test
#   lists the failed cases at the end;
# - a suite whose every case skipped itself is reported skipped (the test
#   main's exit code 77), and a suite with no enabled case is disabled.
#
# Inputs (-D): TEST_EXECUTABLE, TEST_LABEL, CTEST_FILE, WORKING_DIR,
# DISCOVERY_TIMEOUT, CASE_TIMEOUT, BACKSTOP_SCALE.
cmake_minimum_required(VERSION 3.25)

execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKING_DIR}"
  TIMEOUT ${DISCOVERY_TIMEOUT}
  OUTPUT_VARIABLE output
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${result}):\n${output}")
endif()

# Parameter comments ("# GetParam() = ...") may hold anything; a list
# element must not hold ';' or unbalanced brackets. Names never do.
string(REGEX REPLACE "[][;\\\\]" "" output "${output}")
string(REPLACE "\n" ";" lines "${output}")

set(suites "")
set(suite "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE " *#.*$" "" line "${line}")
  if(line STREQUAL "")
    continue()
  endif()
  if(line MATCHES "^  ")
    # A case of the current suite.
    string(STRIP "${line}" name)
    if(suite STREQUAL "")
      continue()
    endif()
    math(EXPR "cases_${suite_id}" "${cases_${suite_id}} + 1")
    if(NOT name MATCHES "^DISABLED_")
      math(EXPR "enabled_${suite_id}" "${enabled_${suite_id}} + 1")
    endif()
  elseif(line MATCHES "^([^ ]+)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    list(LENGTH suites suite_id)
    list(APPEND suites "${suite}")
    set("cases_${suite_id}" 0)
    set("enabled_${suite_id}" 0)
  endif()
endforeach()

set(script "")
set(index 0)
foreach(suite IN LISTS suites)
  # Named by folder and suite: two folders may have suites of one name.
  set(name "${TEST_LABEL}/${suite}")
  set(enabled ${enabled_${index}})
  set(cases ${cases_${index}})
  math(EXPR index "${index} + 1")
  # Backstop for what the per-case limit cannot see (a hang before the
  # first case or after the last): every case at its longest, and once more.
  math(EXPR backstop "(${cases} + 1) * ${CASE_TIMEOUT} * ${BACKSTOP_SCALE}")
  string(APPEND script
    "add_test([==[${name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES LABELS [==[${TEST_LABEL}]==]"
    " WORKING_DIRECTORY [==[${WORKING_DIR}]==] SKIP_RETURN_CODE 77 TIMEOUT ${backstop}"
    " ENVIRONMENT NIMBRA_CASE_TIMEOUT=${CASE_TIMEOUT})\n")
  if(suite MATCHES "^DISABLED_" OR enabled EQUAL 0)
    # Only what another test starts on purpose (a kill test's child half).
    string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES DISABLED TRUE)\n")
  endif()
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")
