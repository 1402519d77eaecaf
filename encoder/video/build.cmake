# Per-file compile options of the video half of zarn_encoder (included by
# encoder/CMakeLists.txt): the vector forms of the kernels (video/x86/, each built for
# the instruction set its name ends in), and arithmetic that every form shares: no
# contraction into fused multiply-adds in the kernels' files, and on 32-bit x86 SSE2
# arithmetic throughout (the x87 unit would round intermediates to 80 bits), so that
# every form gives the portable form's results.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86|x86)$")
  zarn_vector_room(zarn_encoder video/x86 "sse2|avx2|avx512" ZARN_X86_FORMS)
endif()
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  file(GLOB encoder_kernel_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/encoder_kernels.cpp
    ${CMAKE_CURRENT_LIST_DIR}/x86/*.cpp)
  set_property(SOURCE ${encoder_kernel_srcs} TARGET_DIRECTORY zarn_encoder APPEND PROPERTY COMPILE_OPTIONS
    -ffp-contract=off)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86)$")
    file(GLOB encoder_video_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp ${CMAKE_CURRENT_LIST_DIR}/x86/*.cpp)
    set_property(SOURCE ${encoder_video_srcs} TARGET_DIRECTORY zarn_encoder APPEND PROPERTY COMPILE_OPTIONS
      -msse2 -mfpmath=sse)
  endif()
endif()
