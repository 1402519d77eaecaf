# Installation, in three parts as the Debian packages split it (cmake/packaging.cmake):
#   libzarn1     the shared library (libzarn.so.1; zarn.dll on Windows);
#   libzarn-dev  the header, the static library, the CMake package (find_package(Zarn)
#                gives Zarn::zarn, the shared library, and Zarn::zarn_static), the
#                pkg-config files (zarn.pc, zarn-static.pc), the embedding guide and the
#                example programs;
#   zarn-tools   the programs and what goes with them (every install() that names no
#                part of its own: CMAKE_INSTALL_DEFAULT_COMPONENT_NAME).
include(CMakePackageConfigHelpers)

if(zarn_has_shared)
  install(TARGETS zarn_shared EXPORT ZarnTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT libzarn1 NAMELINK_COMPONENT libzarn-dev
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT libzarn1
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT libzarn-dev
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
endif()
install(TARGETS zarn_static EXPORT ZarnTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT libzarn-dev)
install(FILES ${ZARN_ROOT}/include/zarn/zarn.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zarn COMPONENT libzarn-dev)

set(ZARN_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Zarn)
install(EXPORT ZarnTargets NAMESPACE Zarn:: DESTINATION ${ZARN_CMAKE_DIR} COMPONENT libzarn-dev)
configure_package_config_file(${ZARN_ROOT}/cmake/ZarnConfig.cmake.in ${CMAKE_BINARY_DIR}/ZarnConfig.cmake
  INSTALL_DESTINATION ${ZARN_CMAKE_DIR})
# A program built for 1.x runs with any later 1.y: the same major version is enough.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/ZarnConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/ZarnConfig.cmake ${CMAKE_BINARY_DIR}/ZarnConfigVersion.cmake
  DESTINATION ${ZARN_CMAKE_DIR} COMPONENT libzarn-dev)

# pkg-config: zarn.pc for the shared library, zarn-static.pc for the static one with
# what it needs from the system.
if(WIN32)
  set(ZARN_PC_SYSTEM_LIBS "-lwinmm")
else()
  set(ZARN_PC_SYSTEM_LIBS "-lpthread")
endif()
# The prefix is found from where the file lies, so the package can be moved.
file(RELATIVE_PATH ZARN_PC_UP /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" ZARN_PC_UP "${ZARN_PC_UP}")
foreach(pc zarn zarn-static)
  configure_file(${ZARN_ROOT}/cmake/${pc}.pc.in ${CMAKE_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT libzarn-dev)
endforeach()

# The guide and the examples, as the development package's documentation.
set(ZARN_DEV_DOCS ${CMAKE_INSTALL_DATADIR}/doc/libzarn-dev)
install(FILES ${ZARN_ROOT}/docs/embedding.md DESTINATION ${ZARN_DEV_DOCS} COMPONENT libzarn-dev)
install(FILES ${ZARN_ROOT}/examples/CMakeLists.txt ${ZARN_ROOT}/examples/zarn_frames.c
              ${ZARN_ROOT}/examples/sdl_embed.c
        DESTINATION ${ZARN_DEV_DOCS}/examples COMPONENT libzarn-dev)
