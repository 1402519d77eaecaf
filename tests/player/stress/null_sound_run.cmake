# Runs a Windows test program under the emulator with a HOME of its own whose ALSA
# configuration makes the default device one that takes every sample at once, so that
# the players it starts have sound (and their drivers run dry and re-prime):
#   cmake -DEMULATOR=wine -DEXE=player_stress_tests.exe -DWORK=dir -P null_sound_run.cmake
# Wine takes HOME from the host's environment, not from the one a Windows program gives
# the programs it starts; the Wine prefix stays the caller's.
foreach(v EMULATOR EXE WORK)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "null_sound_run.cmake needs -D${v}=...")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(WRITE "${WORK}/.asoundrc" "pcm.!default {\n  type null\n}\n")

set(prefix "$ENV{WINEPREFIX}")
if(prefix STREQUAL "")
  set(prefix "$ENV{HOME}/.wine")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E env HOME=${WORK} WINEPREFIX=${prefix} ${EMULATOR} ${EXE}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${EXE} failed (${result})")
endif()
