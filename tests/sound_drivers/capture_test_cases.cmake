# capture_test.cmake's verdicts on runs that end in each way, with a fake emulator:
#   cmake -DWORK=dir -P capture_test_cases.cmake
# Only a signal after every test passed earns the one run more.
set(here "${CMAKE_CURRENT_LIST_DIR}")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(failures 0)
# kind | passes | runs
foreach(case "passes|ON|1" "crash-at-exit-once|ON|2" "crash-at-exit-always|OFF|2" "crash-in-a-test|OFF|1"
             "failed-then-crash|OFF|1" "windows-exception|OFF|1")
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 kind)
  list(GET fields 1 expect_pass)
  list(GET fields 2 expect_runs)
  set(counter "${WORK}/${kind}.runs")
  execute_process(
    COMMAND ${CMAKE_COMMAND} "-DEMULATOR=sh;${here}/exit_race_fake.sh;${kind};${counter}" -DEXE=program.exe
            -DCAPTURE=OFF -P ${here}/capture_test.cmake
    RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
  file(READ "${counter}" runs)
  string(STRIP "${runs}" runs)
  set(passed OFF)
  if(result EQUAL 0)
    set(passed ON)
  endif()
  if(NOT passed STREQUAL expect_pass OR NOT runs EQUAL expect_runs)
    message(SEND_ERROR "${kind}: passed ${passed} after ${runs} runs; expected ${expect_pass} after ${expect_runs}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} cases wrong")
endif()
