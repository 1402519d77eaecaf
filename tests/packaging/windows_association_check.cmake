# The Windows zip as a user meets it: unpacked, its script run, a movie opened by its name
# alone (`start movie.zrn`) plays in ZarnPlay (checked with the player's trace), and the
# other script undoes the association.
#   cmake -DZIP=... -DMOVIE=... -DWORK=... -DEMULATOR=wine -P windows_association_check.cmake
cmake_minimum_required(VERSION 3.16)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${ZIP} WORKING_DIRECTORY ${WORK} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the zip cannot be unpacked")
endif()
file(GLOB folder LIST_DIRECTORIES true ${WORK}/zarn-*)
foreach(name ZarnPlay.exe zrn.exe README.txt associate-zrn.cmd forget-zrn.cmd)
  if(NOT EXISTS ${folder}/${name})
    message(FATAL_ERROR "the zip has no ${name}")
  endif()
endforeach()
file(COPY_FILE ${MOVIE} ${folder}/movie.zrn)

execute_process(COMMAND ${EMULATOR} cmd /c associate-zrn.cmd WORKING_DIRECTORY ${folder}
                OUTPUT_VARIABLE said RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT said MATCHES "now open in ZarnPlay")
  message(FATAL_ERROR "associate-zrn.cmd failed (${status}): ${said}")
endif()

set(trace ${WORK}/trace.txt)
set(ENV{ZARNPLAY_TRACE} ${trace})
set(ENV{ZARNPLAY_BOX_TIMEOUT} 3000)
execute_process(COMMAND ${EMULATOR} start /wait /unix ${folder}/movie.zrn WORKING_DIRECTORY ${folder}
                RESULT_VARIABLE status TIMEOUT 60)
if(NOT EXISTS ${trace})
  message(FATAL_ERROR "start movie.zrn did not open the player (${status})")
endif()
file(STRINGS ${trace} lines)
list(FILTER lines INCLUDE REGEX "^frame ")
list(LENGTH lines frames)
file(STRINGS ${trace} ends REGEX "^exit ")
if(NOT frames EQUAL ${FRAMES} OR NOT ends STREQUAL "exit 0")
  message(FATAL_ERROR "the player opened by start showed ${frames} frames and ended with '${ends}'")
endif()

execute_process(COMMAND ${EMULATOR} cmd /c forget-zrn.cmd WORKING_DIRECTORY ${folder} RESULT_VARIABLE status)
execute_process(COMMAND ${EMULATOR} reg query "HKCU\\Software\\Classes\\Zarn.Movie"
                RESULT_VARIABLE still OUTPUT_QUIET ERROR_QUIET)
if(still EQUAL 0)
  message(FATAL_ERROR "forget-zrn.cmd left the association in place")
endif()
message(STATUS "start movie.zrn played ${frames} frames in ZarnPlay; the association is undone")
