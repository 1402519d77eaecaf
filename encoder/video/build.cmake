# Per-file compile options of the video half of zarn_encoder (included by
# encoder/CMakeLists.txt): the vector forms of the kernels (video/x86/, each built for
# the instruction set its name ends in), and no contraction into fused multiply-adds in
# the kernels' files, so that every form gives the portable form's results.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86|x86)$")
  zarn_vector_room(zarn_encoder video/x86 "sse2|avx2|avx512" ZARN_X86_FORMS)
endif()
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  file(GLOB encoder_kernel_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/encoder_kernels.cpp
    ${CMAKE_CURRENT_LIST_DIR}/x86/*.cpp)
  set_property(SOURCE ${encoder_kernel_srcs} TARGET_DIRECTORY zarn_encoder APPEND PROPERTY COMPILE_OPTIONS
    -ffp-contract=off)
endif()
