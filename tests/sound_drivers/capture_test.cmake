# Runs the Windows device tests under the emulator with a HOME of their own whose ALSA
# configuration sends the default device into a file, and tells the tests that file:
#   cmake -DEMULATOR=wine -DEXE=sound_device_tests.exe -DFILTER=pattern -DWORK=dir -P capture_test.cmake
# The Wine prefix stays the caller's (WINEPREFIX, or the one in the caller's HOME). With
# -DFILE_PER_DEVICE=ON each device the tests open writes a file of its own instead of starting
# the one file anew (the file, then FILE.0001, FILE.0002, ...: the first name not taken).
foreach(v EMULATOR EXE FILTER WORK)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "capture_test.cmake needs -D${v}=...")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(capture "${WORK}/played.raw")
set(truncate "")
if(FILE_PER_DEVICE)
  set(truncate "  truncate false\n")
endif()
file(WRITE "${WORK}/.asoundrc"
     "pcm.!default {\n  type file\n  slave.pcm \"null\"\n  file \"${capture}\"\n  format \"raw\"\n${truncate}}\n")

set(prefix "$ENV{WINEPREFIX}")
if(prefix STREQUAL "")
  set(prefix "$ENV{HOME}/.wine")
endif()

execute_process(
  COMMAND ${CMAKE_COMMAND} -E env HOME=${WORK} WINEPREFIX=${prefix} ZARN_SOUND_CAPTURE=${capture}
          ${EMULATOR} ${EXE} --gtest_filter=${FILTER}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${EXE} ${FILTER} failed (${result})")
endif()
