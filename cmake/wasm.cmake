# The WebAssembly build (the `wasm` preset): the system's emscripten, none of its ports
# (they download at build time). The library is built for a 32-bit WebAssembly
# processor, so none of the x86 vector forms is chosen; the tests run under node.
set(EMSCRIPTEN_SYSTEM_PROCESSOR wasm32)
find_program(ZARN_EMCC emcc)
if(ZARN_EMCC)
  get_filename_component(zarn_emcc_real ${ZARN_EMCC} REALPATH)
  get_filename_component(zarn_emscripten_root ${zarn_emcc_real} DIRECTORY)
endif()
foreach(root ${zarn_emscripten_root} $ENV{EMSCRIPTEN} /usr/share/emscripten /usr/lib/emscripten)
  if(EXISTS ${root}/cmake/Modules/Platform/Emscripten.cmake)
    include(${root}/cmake/Modules/Platform/Emscripten.cmake)
    return()
  endif()
endforeach()
message(FATAL_ERROR "emscripten is missing (apt-get install emscripten)")
