# The library as programs link it, made of the objects of its parts (the folders of
# layers 0 to 4): the shared libzarn.so.1 (zarn.dll with its import library on
# Windows), which exports the Zarn* functions of <zarn/zarn.h> and nothing else, and
# the static libzarn.a. Inside this tree the programs and tests link the parts'
# archives (the target `zarn`).

set(ZARN_LIBRARY_PARTS zarn_api zarn_core zarn_convert zarn_io zarn_video zarn_audio zarn_sound zarn_format
    zarn_base zarn_platform)
# Position-independent for the shared library; nothing but the public functions is
# visible from it.
set_target_properties(${ZARN_LIBRARY_PARTS} PROPERTIES POSITION_INDEPENDENT_CODE ON CXX_VISIBILITY_PRESET hidden
                      VISIBILITY_INLINES_HIDDEN ON)
# The public face carries debug information, which the check of the library's binary
# interface reads (scripts/check_abi.sh); the installed library is stripped.
target_compile_options(zarn_api PRIVATE -g)

set(zarn_objects "")
foreach(part ${ZARN_LIBRARY_PARTS})
  list(APPEND zarn_objects $<TARGET_OBJECTS:${part}>)
endforeach()
# zarn.dll takes the public face built to export its functions (api/CMakeLists.txt).
set(zarn_shared_objects ${zarn_objects})
if(WIN32)
  list(TRANSFORM zarn_shared_objects REPLACE "TARGET_OBJECTS:zarn_api>" "TARGET_OBJECTS:zarn_api_exported>")
endif()

if(NOT WIN32)
  find_package(Threads REQUIRED)
endif()
add_library(zarn_static STATIC ${zarn_objects})
set_target_properties(zarn_static PROPERTIES OUTPUT_NAME zarn EXPORT_NAME zarn_static LINKER_LANGUAGE CXX)
target_include_directories(zarn_static INTERFACE $<BUILD_INTERFACE:${ZARN_ROOT}/include>
                           $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_compile_definitions(zarn_static INTERFACE ZARN_STATIC)
add_library(Zarn::zarn_static ALIAS zarn_static)

# A platform without shared libraries (WebAssembly) has the static one alone, which
# then stands for both: what links the shared one takes the static one.
get_property(zarn_has_shared GLOBAL PROPERTY TARGET_SUPPORTS_SHARED_LIBS)
if(NOT zarn_has_shared)
  target_link_libraries(zarn_static INTERFACE Threads::Threads)
  add_library(zarn_shared ALIAS zarn_static)
  add_library(Zarn::zarn ALIAS zarn_static)
  return()
endif()

add_library(zarn_shared SHARED ${zarn_shared_objects})
set_target_properties(zarn_shared PROPERTIES OUTPUT_NAME zarn EXPORT_NAME zarn VERSION ${PROJECT_VERSION}
                      SOVERSION ${PROJECT_VERSION_MAJOR} LINKER_LANGUAGE CXX)
target_include_directories(zarn_shared INTERFACE $<BUILD_INTERFACE:${ZARN_ROOT}/include>
                           $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
if(WIN32)
  # zarn.dll stands alone: the compiler's runtime is linked into it.
  set_target_properties(zarn_shared PROPERTIES PREFIX "" IMPORT_PREFIX "lib" RUNTIME_OUTPUT_NAME zarn)
  target_link_options(zarn_shared PRIVATE -static)
  target_link_libraries(zarn_shared PRIVATE winmm)
  target_link_libraries(zarn_static INTERFACE winmm)
else()
  set(zarn_map ${ZARN_ROOT}/api/zarn.map)
  target_link_options(zarn_shared PRIVATE -Wl,--version-script=${zarn_map})
  # Every symbol the library needs is found when it links, except in clang's sanitized
  # builds: there the sanitizers' runtime (and the fuzzer's coverage hooks) come with the
  # executable that loads the library.
  if(NOT (ZARN_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang"))
    target_link_options(zarn_shared PRIVATE -Wl,--no-undefined)
  endif()
  set_target_properties(zarn_shared PROPERTIES LINK_DEPENDS ${zarn_map})
  target_link_libraries(zarn_shared PRIVATE Threads::Threads)
  target_link_libraries(zarn_static INTERFACE Threads::Threads)
endif()
add_library(Zarn::zarn ALIAS zarn_shared)
