# Decodes the sample movie with `zrn decode` into OUT and checks that the command
# succeeds and that every output is whole: FRAMES pictures of PICTURE_BYTES in the
# YUV4MPEG2 file, PCM_BYTES of sound in the WAV file, and one PNG a frame when PNG is on.
#   -DZRN=<zrn> [-DEMULATOR=<runner>] -DMOVIE=<movie> -DOUT=<directory> -DPNG=<ON|OFF>
#   -DFRAMES=<n> -DPICTURE_BYTES=<n> -DPCM_BYTES=<n>
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
set(video ${OUT}/sample.y4m)
set(audio ${OUT}/sample.wav)
set(args ${MOVIE} --video ${video} --audio ${audio})
if(PNG)
  list(APPEND args --png ${OUT}/png)
endif()
execute_process(COMMAND ${EMULATOR} ${ZRN} decode ${args}
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "zrn decode exited with ${code}\n${out}\n${err}")
endif()

foreach(path ${video} ${audio})
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "zrn decode did not write ${path}")
  endif()
endforeach()

# The stream header line, then a "FRAME" line and the three planes for every picture.
file(READ ${video} head LIMIT 128)
string(FIND "${head}" "\n" header_end)
file(SIZE ${video} video_size)
math(EXPR expected "${header_end} + 1 + ${FRAMES} * (6 + ${PICTURE_BYTES})")
if(NOT video_size EQUAL expected)
  message(FATAL_ERROR "${video} has ${video_size} bytes, expected ${expected}")
endif()

# A 44-byte header, then the samples.
file(SIZE ${audio} audio_size)
math(EXPR expected "44 + ${PCM_BYTES}")
if(NOT audio_size EQUAL expected)
  message(FATAL_ERROR "${audio} has ${audio_size} bytes, expected ${expected}")
endif()

if(PNG)
  file(GLOB pictures ${OUT}/png/frame_*.png)
  list(LENGTH pictures count)
  if(NOT count EQUAL FRAMES)
    message(FATAL_ERROR "${count} PNG pictures in ${OUT}/png, expected ${FRAMES}")
  endif()
endif()
