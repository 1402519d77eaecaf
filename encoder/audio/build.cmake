# The audio half computes its transform and masking model in double precision. On
# 32-bit x86 SSE2 arithmetic keeps every target's results alike (the x87 unit would
# round intermediates to 80 bits); contraction into fused multiply-adds is off for the
# same reason.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  file(GLOB encoder_audio_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
  set(encoder_audio_flags -ffp-contract=off)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86)$")
    list(APPEND encoder_audio_flags -msse2 -mfpmath=sse)
  endif()
  set_source_files_properties(${encoder_audio_srcs} TARGET_DIRECTORY zarn_encoder
    PROPERTIES COMPILE_OPTIONS "${encoder_audio_flags}")
endif()
