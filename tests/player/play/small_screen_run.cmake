# Runs Windows player tests under the emulator on an X screen of its own, 320 x 240 at
# 16 bits (xvfb-run picks a free display):
#   cmake -DEMULATOR=wine -DEXE=player_play_tests.exe -DFILTER=pattern -P small_screen_run.cmake
# The Wine prefix stays the caller's.
foreach(v EMULATOR EXE FILTER)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "small_screen_run.cmake needs -D${v}=...")
  endif()
endforeach()
find_program(XVFB_RUN xvfb-run REQUIRED)
execute_process(COMMAND ${XVFB_RUN} -a -s "-screen 0 320x240x16" ${EMULATOR} ${EXE} --gtest_filter=${FILTER}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${EXE} ${FILTER} failed on the small screen (${result})")
endif()
