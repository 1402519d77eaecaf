# Shared build helpers: every folder of the library is one static library whose
# sources are the .cpp files beside its CMakeLists.txt.

set(ZARN_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set(ZARN_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
      -Wnon-virtual-dtor -Wcast-align -Wnull-dereference -Wdouble-promotion)
endif()

# The system's emscripten has an older C++ library: what it lacks comes from the compiler.
# ZARN_WASM_SIMD tells the base that the module carries the vector forms of wasm/.
if(EMSCRIPTEN)
  add_compile_options("SHELL:-include ${ZARN_ROOT}/platform/wasm/std_polyfill.h")
  if(ZARN_WASM_SIMD)
    add_compile_definitions(ZARN_WASM_SIMD=1)
  endif()
endif()

if(ZARN_SANITIZE)
  add_compile_options(-fsanitize=${ZARN_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${ZARN_SANITIZE})
  add_compile_definitions(ZARN_SANITIZED=1)
endif()

# Fuzzing builds (clang): every object carries libFuzzer's coverage hooks, but those
# fuzz_coverage_ignore.txt names; only the fuzz targets in tests/fuzz link the fuzzer's
# driver.
if(ZARN_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link -fsanitize-coverage-ignorelist=${ZARN_ROOT}/cmake/fuzz_coverage_ignore.txt)
endif()

# The given sources, or else every .cpp beside the calling CMakeLists.txt.
function(zarn_sources out given)
  if(given)
    set(${out} ${given} PARENT_SCOPE)
  else()
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    set(${out} ${found} PARENT_SCOPE)
  endif()
endfunction()

# zarn_library(NAME [SOURCES extra...] [DEPS targets...])
# Globs *.cpp in the calling folder unless SOURCES is given.
function(zarn_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  zarn_sources(srcs "${ARG_SOURCES}")
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${ZARN_ROOT}>)
  target_compile_options(${name} PRIVATE ${ZARN_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# GCC 12 reports false string-overflow (and, at -O2, null-dereference warnings inside
# std::string) in optimised test code.
set(ZARN_TEST_OPTIONS ${ZARN_WARNINGS} -Wno-conversion -Wno-double-promotion -Wno-array-bounds)
# Test code (not the library it tests) is compiled with light optimisation in the
# optimised builds: it is most of what CI compiles, and the time goes into the library.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  list(APPEND ZARN_TEST_OPTIONS $<$<CONFIG:Release,RelWithDebInfo>:-O1>)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND ZARN_TEST_OPTIONS -Wno-restrict -Wno-stringop-overflow -Wno-null-dereference)
endif()

# zarn_node_program(TARGET): a WebAssembly program that node runs as a test: the module
# inside its script (this node cannot fetch a .wasm beside it), the host's files, a heap
# that grows as the test needs.
function(zarn_node_program target)
  target_link_options(${target} PRIVATE -sSINGLE_FILE=1 -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1)
endfunction()

# zarn_test(NAME [SOURCES ...] [DEPS targets...] [LABELS ...] [NO_REGISTER])
# One GoogleTest executable; on Windows it runs under the cross-compiling emulator.
# NO_REGISTER builds it only: the caller adds its tests itself.
function(zarn_test name)
  cmake_parse_arguments(ARG "NO_REGISTER" "" "SOURCES;DEPS;LABELS" ${ARGN})
  if(EMSCRIPTEN AND NOT name IN_LIST ZARN_NODE_TESTS)
    return()  # needs threads or devices: not built for the browser
  endif()
  zarn_sources(srcs "${ARG_SOURCES}")
  add_executable(${name} ${srcs})
  target_compile_options(${name} PRIVATE ${ZARN_TEST_OPTIONS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest_main GTest::gmock)
  if(EMSCRIPTEN)
    zarn_node_program(${name})
  endif()
  # All tests share one precompiled GoogleTest header (see tests/CMakeLists.txt).
  if(TARGET zarn_test_pch)
    target_precompile_headers(${name} REUSE_FROM zarn_test_pch)
  endif()
  if(ARG_NO_REGISTER)
    return()
  endif()
  if(EMSCRIPTEN)
    add_test(NAME ${name} COMMAND ${name} ${ZARN_NODE_TEST_ARGS_${name}})
  elseif(WIN32 OR CMAKE_CROSSCOMPILING)
    add_test(NAME ${name} COMMAND ${name})
    if(ARG_LABELS)
      set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
  else()
    include(GoogleTest)
    # Test names start with the executable's, so `ctest -R video_tests` works on both targets.
    # A parameter without a name of its own is named by its index: a printed record can hold
    # padding and pointers, which would give the test another name in every build.
    # TMPDIR: the build's own temporary folder, so that suites of other checkouts running at
    # the same time never meet the files of this one's (the tests name theirs after the test).
    set(properties ENVIRONMENT "TMPDIR=${ZARN_TEST_TMPDIR}")
    if(ARG_LABELS)
      list(APPEND properties LABELS "${ARG_LABELS}")
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 TEST_PREFIX "${name}." NO_PRETTY_VALUES
      PROPERTIES ${properties})
  endif()
endfunction()

# zarn_bench(NAME [SOURCES ...] [DEPS targets...]): a Google Benchmark executable.
function(zarn_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  zarn_sources(srcs "${ARG_SOURCES}")
  add_executable(${name} ${srcs})
  target_compile_options(${name} PRIVATE ${ZARN_WARNINGS} -Wno-conversion)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
endfunction()

# The compiler options of each instruction set a vector room's file names end in.
set(ZARN_SET_OPTIONS_mmx -mmmx)
set(ZARN_SET_OPTIONS_sse2 -msse2)
set(ZARN_SET_OPTIONS_avx -mavx)
set(ZARN_SET_OPTIONS_avx2 -mavx2)
set(ZARN_SET_OPTIONS_avx512 -mavx512f -mavx512bw -mavx512dq -mavx512vl -mavx512vbmi)  # what CpuAvx512 stands for
set(ZARN_SET_OPTIONS_simd128 -msimd128)

# zarn_vector_room(TARGET ROOM SETS DEFINITION): adds the files of the calling folder's
# ROOM/ to the target, each built for the instruction set its name ends in (one of
# SETS, a regex alternation), and defines DEFINITION for the target.
function(zarn_vector_room target room sets definition)
  file(GLOB files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${room}/*.cpp)
  foreach(file ${files})
    get_filename_component(stem ${file} NAME_WE)
    if(NOT stem MATCHES "_(${sets})$")
      message(FATAL_ERROR "${file}: the name must end in the instruction set it is built for")
    endif()
    set(options ${ZARN_SET_OPTIONS_${CMAKE_MATCH_1}})
    if(WIN32)
      # The 32-bit Windows stack is only 4-byte aligned on entry.
      list(APPEND options -mstackrealign)
    endif()
    set_source_files_properties(${file} PROPERTIES COMPILE_OPTIONS "${options}")
  endforeach()
  target_sources(${target} PRIVATE ${files})
  target_compile_definitions(${target} PRIVATE ${definition}=1)
endfunction()

# zarn_x86_sources(TARGET): on x86, adds the files of the calling folder's x86/ to the
# target, each built for the instruction set its name ends in (_mmx, _sse2, _avx or
# _avx2, _avx512) and picked at run time from the processor's features (base/cpu_features.h);
# defines ZARN_X86_FORMS for the target. Other processors build none of them.
function(zarn_x86_sources target)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86|x86)$")
    zarn_vector_room(${target} x86 "mmx|sse2|avx|avx2|avx512" ZARN_X86_FORMS)
  endif()
endfunction()

# zarn_wasm_sources(TARGET): in the WebAssembly build with ZARN_WASM_SIMD, adds the files
# of the calling folder's wasm/, each built for the vector set its name ends in
# (_simd128), and defines ZARN_WASM_FORMS for the target. The base reports them as the
# first two vector tiers: a module with vector instructions loads only where they are.
function(zarn_wasm_sources target)
  if(EMSCRIPTEN AND ZARN_WASM_SIMD)
    zarn_vector_room(${target} wasm "simd128" ZARN_WASM_FORMS)
  endif()
endfunction()
