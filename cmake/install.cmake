# Installation: the public header, the library's static archives with a CMake package
# (find_package(Zarn) gives Zarn::zarn) and a pkg-config file (zarn.pc), and the
# programs.
include(CMakePackageConfigHelpers)

# The archives of the library in link order (each needs only those after it).
set(ZARN_ARCHIVES zarn_api zarn_core zarn_convert zarn_io zarn_video zarn_audio zarn_sound zarn_format
    zarn_base zarn_platform)

install(TARGETS zarn ${ZARN_ARCHIVES} EXPORT ZarnTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${ZARN_ROOT}/include/zarn/zarn.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zarn)

set(ZARN_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Zarn)
install(EXPORT ZarnTargets NAMESPACE Zarn:: DESTINATION ${ZARN_CMAKE_DIR})
configure_package_config_file(${ZARN_ROOT}/cmake/ZarnConfig.cmake.in ${CMAKE_BINARY_DIR}/ZarnConfig.cmake
  INSTALL_DESTINATION ${ZARN_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/ZarnConfigVersion.cmake COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/ZarnConfig.cmake ${CMAKE_BINARY_DIR}/ZarnConfigVersion.cmake
  DESTINATION ${ZARN_CMAKE_DIR})

# pkg-config: the archives, then what they need from the system.
set(ZARN_PC_LIBS "")
foreach(archive ${ZARN_ARCHIVES})
  string(APPEND ZARN_PC_LIBS " -l${archive}")
endforeach()
if(WIN32)
  set(ZARN_PC_SYSTEM_LIBS "-lwinmm")
else()
  set(ZARN_PC_SYSTEM_LIBS "-lpthread")
endif()
# The prefix is found from where the file lies, so the package can be moved.
file(RELATIVE_PATH ZARN_PC_UP /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" ZARN_PC_UP "${ZARN_PC_UP}")
configure_file(${ZARN_ROOT}/cmake/zarn.pc.in ${CMAKE_BINARY_DIR}/zarn.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/zarn.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
