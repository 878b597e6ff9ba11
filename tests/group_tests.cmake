# Lists a test program's tests right after its link and writes them for
# CTest as groups run in one process each: the tests of a large suite up to
# GROUP_SIZE at a time, and small suites together, up to GROUP_SIZE tests.
# Every start and end of a sanitizer test program (loading its libraries,
# the sanitizers' own start, registering every global, the leak check at
# exit) costs about half a second of CPU, whatever the test does: one
# process a test spent about half the test run's CPU on it. A large suite's
# groups keep a failure's report next to its neighbours, and keep the heavy
# tables (players run on damaged games, GL contexts) spread over the run's
# jobs. The drawing service's and device back ends' tests are grouped too:
# the GL display, and with it the driver and its rasteriser threads, stays
# for the process, so a group loads the driver once where each test did.
#
# Called with -D PROGRAM=... -D LAUNCHER=... -D OUTPUT=... -D LABEL=...
# -D TIMEOUT=... -D GROUP_SIZE=... -D WORKING_DIRECTORY=... -D FOLDER=...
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

# Suites smaller than a group share a process with the small suites after
# them in the program, up to GROUP_SIZE tests: such a group is named by its
# members' names joined with " + " (a suite of one by its test's name). A
# group's name starts with its program's folder (FOLDER), since two programs
# may have suites of one name; a test alone keeps its own name.
set(script "")
function(add_group name filter)
  if(filter MATCHES ":")
    set(name "${FOLDER}: ${name}")
  endif()
  string(APPEND script
    "add_test([==[${name}]==] ${LAUNCHER} ${PROGRAM} [==[--gtest_filter=${filter}]==] --gtest_also_run_disabled_tests)\n"
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY ${WORKING_DIRECTORY} LABELS [==[${LABEL}]==] TIMEOUT ${TIMEOUT})\n")
  set(script "${script}" PARENT_SCOPE)
endfunction()
set(packed_names "")
set(packed_tests "")
set(packed_count 0)
macro(flush_packed)
  if(packed_count GREATER 0)
    list(JOIN packed_names " + " name)
    list(JOIN packed_tests ":" filter)
    add_group("${name}" "${filter}")
  endif()
  set(packed_names "")
  set(packed_tests "")
  set(packed_count 0)
endmacro()
set(index 0)
foreach(suite IN LISTS suites)
  set(tests ${tests_of_${index}})
  math(EXPR index "${index} + 1")
  list(LENGTH tests count)
  if(count EQUAL 0)
    continue()
  endif()
  string(REGEX REPLACE "\\.$" "" suite_name "${suite}")
  if(count LESS GROUP_SIZE)
    math(EXPR together "${packed_count} + ${count}")
    if(together GREATER GROUP_SIZE)
      flush_packed()
    endif()
    if(count EQUAL 1)
      list(APPEND packed_names "${tests}")
    else()
      list(APPEND packed_names "${suite_name}.*")
    endif()
    list(APPEND packed_tests ${tests})
    math(EXPR packed_count "${packed_count} + ${count}")
    continue()
  endif()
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
    add_group("${name}" "${filter}")
    math(EXPR first "${first} + ${taken}")
    math(EXPR group "${group} + 1")
  endwhile()
endforeach()
flush_packed()
file(WRITE "${OUTPUT}" "${script}")
