# Fails when a source file includes a header of a layer above its own, or of another
# folder on the same layer. Run with -DROOT=<source tree>.
#
# The layers, bottom up (a file may include its own folder and any lower layer):
set(layer_platform 0)
set(layer_base 1)
foreach(peer format io video audio sound convert)
  set(layer_${peer} 2)
endforeach()
set(layer_core 3)
set(layer_api 4)
set(layer_zarn 4)        # include/zarn: the public face, implemented in api/
set(layer_display 5)
set(layer_sound_drivers 5)  # the drivers behind the sound interface
set(layer_encoder 6)     # the encoder library
set(layer_player 6)      # ZarnPlay and its option reader
set(layer_tools 7)       # the zrn command, over all of them
# api/ implements include/zarn/: the two are one layer seen from both sides.
set(same_api zarn)
set(same_zarn api)

set(problems "")
set(folders platform base format io video audio sound convert core api display sound_drivers encoder player tools)
foreach(folder ${folders})
  file(GLOB_RECURSE sources ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp)
  foreach(source ${sources})
    set(own ${folder})
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[^\"]+\"")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"/]+)/.*" "\\1" target "${line}")
      if(target STREQUAL line OR NOT DEFINED layer_${target})
        continue()  # a header beside the file, or outside the library's folders
      endif()
      if(target STREQUAL folder OR target STREQUAL "${same_${folder}}")
        continue()
      endif()
      if(NOT layer_${target} LESS layer_${own})
        file(RELATIVE_PATH where ${ROOT} ${source})
        string(STRIP "${line}" line)
        list(APPEND problems "${where}: ${line} (${own} is layer ${layer_${own}}, ${target} is layer ${layer_${target}})")
      endif()
    endforeach()
  endforeach()
endforeach()

# include/zarn/ stands on its own: it includes no header of the library.
file(GLOB public ${ROOT}/include/zarn/*.h)
foreach(header ${public})
  file(STRINGS ${header} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"")
  foreach(line ${includes})
    file(RELATIVE_PATH where ${ROOT} ${header})
    list(APPEND problems "${where}: ${line} (the public header includes only system headers)")
  endforeach()
endforeach()

if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "includes that point up the layers or across them:\n  ${text}")
endif()
message(STATUS "every include points down the layers")
