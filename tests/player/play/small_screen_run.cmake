# Runs Windows player tests under the emulator on a screen of 320 x 240 at 16 bits: an X
# server of its own (xvfb-run picks a free display) holding a Wine desktop of that size.
# The desktop has a name of its own, so the programs of the caller's desktop, which may
# be running on another display, do not lend it theirs:
#   cmake -DEMULATOR=wine -DEXE=player_play_tests.exe -DFILTER=pattern -P small_screen_run.cmake
# The Wine prefix stays the caller's. A program started on a desktop of its own does not
# hand back its exit code, so the tests' own report decides.
foreach(v EMULATOR EXE FILTER)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "small_screen_run.cmake needs -D${v}=...")
  endif()
endforeach()
find_program(XVFB_RUN xvfb-run REQUIRED)
execute_process(
  COMMAND ${XVFB_RUN} -a -s "-screen 0 320x240x16" ${EMULATOR} explorer /desktop=zarn_small_screen,320x240 ${EXE}
          --gtest_filter=${FILTER}
  OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE result)
message("${output}")
if(NOT result EQUAL 0 OR output MATCHES "\\[  FAILED  \\]" OR NOT output MATCHES "\\[  PASSED  \\]")
  message(FATAL_ERROR "${EXE} ${FILTER} failed on the small screen (${result})")
endif()
