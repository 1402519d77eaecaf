# Runs the Windows device tests under the emulator with a HOME of their own whose ALSA
# configuration sends the default device into a file, and tells the tests that file:
#   cmake -DEMULATOR=wine -DEXE=sound_device_tests.exe -DFILTER=pattern -DWORK=dir -P capture_test.cmake
# With -DCAPTURE=OFF the tests run with the caller's HOME instead (no device, as a machine
# without a sound card has), and FILTER and WORK may be left out.
# The Wine prefix stays the caller's (WINEPREFIX, or the one in the caller's HOME).
#
# Wine 8 itself sometimes kills the process with SIGSEGV as it ends (some one run in
# several hundred on a loaded machine, also in a program that only asks for a sound device
# and exits): a thread the sound stack started, stopped by the ending process while it was
# already leaving, reads its thread block after that is gone (every frame in Wine's
# ntdll.so and libc, none in the program). A run that dies by a signal after GoogleTest's closing summary, with no test
# failed, is therefore run once more; a second such death fails the test. A crash while a
# test runs, a failed test, or a Windows exception (an exit code, not a signal) fails at once.
if(NOT DEFINED CAPTURE)
  set(CAPTURE ON)
endif()
set(needed EMULATOR EXE)
if(CAPTURE)
  list(APPEND needed FILTER WORK)
endif()
foreach(v ${needed})
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "capture_test.cmake needs -D${v}=...")
  endif()
endforeach()

set(prefix "$ENV{WINEPREFIX}")
if(prefix STREQUAL "")
  set(prefix "$ENV{HOME}/.wine")
endif()
set(arguments "")
if(DEFINED FILTER)
  set(arguments --gtest_filter=${FILTER})
endif()

# One run; `result` is its exit code, or the signal's name when one ended it.
# The environment is set here rather than through `cmake -E env`, which would turn a
# signal into a plain exit code.
set(ENV{WINEPREFIX} "${prefix}")
function(run_once result_var output_var)
  if(CAPTURE)
    file(REMOVE_RECURSE "${WORK}")
    file(MAKE_DIRECTORY "${WORK}")
    set(capture "${WORK}/played.raw")
    file(WRITE "${WORK}/.asoundrc"
         "pcm.!default {\n  type file\n  slave.pcm \"null\"\n  file \"${capture}\"\n  format \"raw\"\n}\n")
    set(ENV{HOME} "${WORK}")
    set(ENV{ZARN_SOUND_CAPTURE} "${capture}")
  endif()
  execute_process(
    COMMAND ${EMULATOR} ${EXE} ${arguments}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output
    ECHO_OUTPUT_VARIABLE ECHO_ERROR_VARIABLE)
  set(${result_var} "${result}" PARENT_SCOPE)
  set(${output_var} "${output}" PARENT_SCOPE)
endfunction()

# True when the run was ended by a signal only after every test had ended and passed.
function(died_after_its_tests result output verdict_var)
  set(verdict OFF)
  if(NOT result MATCHES "^[0-9]+$" AND output MATCHES "\\[==========\\] [0-9]+ tests? from [0-9]+ test suites? ran\\."
     AND NOT output MATCHES "\\[  FAILED  \\]")
    set(verdict ON)
  endif()
  set(${verdict_var} ${verdict} PARENT_SCOPE)
endfunction()

run_once(result output)
died_after_its_tests("${result}" "${output}" exit_race)
if(exit_race)
  message("${EXE} ended by '${result}' after all its tests had ended with none failed (the emulator's own exit); once more")
  run_once(result output)
endif()
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${EXE} ${FILTER} failed (${result})")
endif()
