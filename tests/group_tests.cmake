# Lists a test program's tests right after its link and writes them for
# CTest as groups: the tests of one suite, up to GROUP_SIZE at a time, run in
# one process. Every start and end of a sanitizer test program (loading its
# libraries, the sanitizers' own start, the leak check at exit) costs about
# half a second of CPU, whatever the test does: one process a test spent
# about half the test run's CPU on it. Groups of one suite keep a failure's
# report next to its neighbours, and keep the heavy tables (players run on
# damaged games, GL contexts) spread over the run's jobs.
#
# Called with -D PROGRAM=... -D LAUNCHER=... -D OUTPUT=... -D LABEL=...
# -D TIMEOUT=... -D GROUP_SIZE=... -D WORKING_DIRECTORY=...
execute_process(COMMAND ${LAUNCHER} ${PROGRAM} --gtest_list_tests
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result
                TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${result}):\n${listing}\n${errors}")
endif()

# The listing: "Suite." lines, then "  Test" lines; parameterised and typed
# tests carry a "  # GetParam() = ..." comment, which is not part of the name.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE " *#.*$" "" line "${line}")
  if(line STREQUAL "")
    continue()
  endif()
  if(line MATCHES "^  +(.+)$")
    list(APPEND tests_of_${suite_index} "${suite}${CMAKE_MATCH_1}")
  else()
    string(STRIP "${line}" suite)
    list(LENGTH suites suite_index)
    list(APPEND suites "${suite}")
    set(tests_of_${suite_index} "")
  endif()
endforeach()

set(script "")
set(index 0)
foreach(suite IN LISTS suites)
  set(tests ${tests_of_${index}})
  math(EXPR index "${index} + 1")
  list(LENGTH tests count)
  if(count EQUAL 0)
    continue()
  endif()
  string(REGEX REPLACE "\\.$" "" suite_name "${suite}")
  math(EXPR groups "(${count} + ${GROUP_SIZE} - 1) / ${GROUP_SIZE}")
  set(first 0)
  set(group 1)
  while(first LESS count)
    list(SUBLIST tests ${first} ${GROUP_SIZE} members)
    list(LENGTH members taken)
    if(taken EQUAL 1)
      set(name "${members}")
    elseif(groups EQUAL 1)
      set(name "${suite_name}.*")
    else()
      set(name "${suite_name}.* (${group}/${groups})")
    endif()
    list(JOIN members ":" filter)
    string(APPEND script
      "add_test([==[${name}]==] ${LAUNCHER} ${PROGRAM} [==[--gtest_filter=${filter}]==] --gtest_also_run_disabled_tests)\n"
      "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY ${WORKING_DIRECTORY} LABELS [==[${LABEL}]==] TIMEOUT ${TIMEOUT})\n")
    math(EXPR first "${first} + ${taken}")
    math(EXPR group "${group} + 1")
  endwhile()
endforeach()
file(WRITE "${OUTPUT}" "${script}")
