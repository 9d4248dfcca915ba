# Lists a GoogleTest program's suites when ctest starts and adds one test per suite, which runs
# the suite's tests in one process (`Suite.*`). Read by the include file that
# vornv_discover_suites() in tests/CMakeLists.txt writes; the arguments come from there.
#
# A test process of the address-sanitizer build spends about half a second starting (loading,
# registering the instrumented globals of the whole application) before its test runs; one
# process per suite instead of per test saves that for four tests in five.
function(vornv_add_suite_tests)
  cmake_parse_arguments(arg "" "EXECUTABLE;WORKING_DIR;CTEST_FILE;TEST_LIST;TIMEOUT_PER_TEST"
                        "EXECUTOR;PROPERTIES" ${ARGN})
  get_filename_component(program ${arg_EXECUTABLE} NAME)
  execute_process(COMMAND ${arg_EXECUTOR} ${arg_EXECUTABLE} --gtest_list_tests
                  WORKING_DIRECTORY ${arg_WORKING_DIR} TIMEOUT 60
                  OUTPUT_VARIABLE listing RESULT_VARIABLE result)
  set(content "")
  set(names "")
  if(NOT result EQUAL 0)
    # Reported as a failing test rather than aborting the whole run; listed again next time.
    file(REMOVE ${arg_CTEST_FILE})
    add_test(${program}_NOT_LISTED ${CMAKE_COMMAND} -E false)
    return()
  else()
    # Suite lines start in the first column ("Suite." or "Prefix/Suite.  # TypeParam = ..."),
    # test lines are indented. Only the suite names are kept; the characters that would split a
    # CMake list (in a parameter's printed value) are replaced before the lines are split.
    string(REGEX REPLACE "[][;]" "_" listing "${listing}")
    string(REPLACE "\n" ";" lines "${listing}")
    set(suites "")
    foreach(line IN LISTS lines)
      if(line MATCHES "^  ")
        list(LENGTH suites last)
        if(last GREATER 0)
          math(EXPR count_${last} "${count_${last}} + 1")
        endif()
      elseif(line MATCHES "^([^ #]+)[.]")
        list(APPEND suites "${CMAKE_MATCH_1}")
        list(LENGTH suites last)
        set(count_${last} 0)
      endif()
    endforeach()
    # A suite's time limit grows with its test count; so does its cost, by which a parallel run
    # without earlier timings starts the larger suites first.
    set(index 0)
    foreach(suite IN LISTS suites)
      math(EXPR index "${index} + 1")
      set(count ${count_${index}})
      if(count LESS 1)
        set(count 1)
      endif()
      # Capped, so a hung suite cannot hold a run for hours; the slowest suite takes minutes.
      math(EXPR timeout "${arg_TIMEOUT_PER_TEST} * ${count}")
      if(timeout GREATER 1800)
        set(timeout 1800)
      endif()
      set(name "${suite}.*")
      string(APPEND content
        "add_test([==[${name}]==] ${arg_EXECUTOR} [==[${arg_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
        "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${arg_WORKING_DIR}]==]"
        " TIMEOUT ${timeout} COST ${count} ${arg_PROPERTIES})\n")
      list(APPEND names "${name}")
    endforeach()
  endif()
  string(APPEND content "set(${arg_TEST_LIST} [==[${names}]==])\n")
  file(WRITE ${arg_CTEST_FILE} "${content}")
endfunction()
