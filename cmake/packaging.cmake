# What an installed Zarn needs beyond the programs and the library: on Linux the
# desktop integration (the movie type, the player's menu entry and icon), manual pages
# and shell completion, and a Debian package; on Windows a zip.
set(ZARN_PACKAGING ${ZARN_ROOT}/packaging)

if(NOT WIN32)
  install(FILES ${ZARN_PACKAGING}/linux/zarn-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
          RENAME zarn.xml)
  install(FILES ${ZARN_PACKAGING}/linux/zrn.bash-completion
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME zrn)
  if(TARGET ZarnPlay)
    install(FILES ${ZARN_PACKAGING}/linux/ZarnPlay.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${ZARN_PACKAGING}/linux/ZarnPlay.bash-completion
            DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ZarnPlay)
    # The icon for any size, beside the pixel ones the build draws.
    install(FILES ${ZARN_PACKAGING}/linux/zarnplay.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  endif()

  # Manual pages from the programs' own --help, kept in step by the build.
  find_program(ZARN_HELP2MAN help2man)
  set(man_pages "")
  function(zarn_man_page target summary commands)
    set(page ${CMAKE_BINARY_DIR}/man/${target}.1)
    add_custom_command(OUTPUT ${page}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${CMAKE_COMMAND} -DHELP2MAN=${ZARN_HELP2MAN} -DPROGRAM=$<TARGET_FILE:${target}> -DNAME=${target}
              "-DSUMMARY=${summary}" -DOUT=${page} "-DCOMMANDS=${commands}" -DWORK=${CMAKE_BINARY_DIR}/man
              -DEXTRA=${ZARN_PACKAGING}/linux/${target}.h2m -P ${ZARN_ROOT}/cmake/man_page.cmake
      DEPENDS ${target} ${ZARN_ROOT}/cmake/man_page.cmake ${ZARN_PACKAGING}/linux/${target}.h2m
      VERBATIM)
    # Installed compressed, as Debian keeps manual pages.
    add_custom_command(OUTPUT ${page}.gz COMMAND gzip -9nkf ${page} DEPENDS ${page} VERBATIM)
    set(man_pages ${man_pages} ${page}.gz PARENT_SCOPE)
  endfunction()
  if(ZARN_HELP2MAN)
    if(TARGET zrn)
      zarn_man_page(zrn "inspect, decode, make, export and pack ZRN movies" auto)
    endif()
    if(TARGET ZarnPlay)
      zarn_man_page(ZarnPlay "play ZRN movies" "")
    endif()
    if(man_pages)
      add_custom_target(zarn_man_pages ALL DEPENDS ${man_pages})
      install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endif()
  endif()
endif()

# Windows: a zip of the two programs (self-contained, no DLLs beside them), the README as
# text and the scripts that make .zrn movies open in the player: `cmake --build --preset
# win32 --target zarn_windows_zip`.
if(WIN32 AND TARGET ZarnPlay AND TARGET zrn)
  set(ZARN_ZIP ${CMAKE_BINARY_DIR}/zarn-${PROJECT_VERSION}-win32.zip)
  set(stage ${CMAKE_BINARY_DIR}/zip/zarn-${PROJECT_VERSION})
  add_custom_command(OUTPUT ${ZARN_ZIP}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_BINARY_DIR}/zip
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:ZarnPlay> $<TARGET_FILE:zrn>
            ${ZARN_PACKAGING}/windows/associate-zrn.cmd ${ZARN_PACKAGING}/windows/forget-zrn.cmd ${stage}
    COMMAND ${CMAKE_COMMAND} -E copy ${ZARN_ROOT}/README.md ${stage}/README.txt
    COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}/zip
            ${CMAKE_COMMAND} -E tar cf ${ZARN_ZIP} --format=zip zarn-${PROJECT_VERSION}
    DEPENDS ZarnPlay zrn ${ZARN_PACKAGING}/windows/associate-zrn.cmd ${ZARN_PACKAGING}/windows/forget-zrn.cmd
            ${ZARN_ROOT}/README.md
    VERBATIM)
  add_custom_target(zarn_windows_zip ALL DEPENDS ${ZARN_ZIP})
endif()

# cpack -G DEB in the build folder (Linux) makes the three packages a distribution
# would: libzarn1, libzarn-dev and zarn-tools (the parts of cmake/install.cmake), each
# with its copyright and changelog.
set(CPACK_PACKAGE_NAME zarn)
set(CPACK_PACKAGE_VENDOR "The Zarn developers")
set(CPACK_PACKAGE_CONTACT "The Zarn developers <zarn-devel@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_README ${ZARN_ROOT}/README.md)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL libzarn1 libzarn-dev zarn-tools)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(zarn_library_text "Zarn opens ZRN movies from files, from inside other files, from memory or
through a program's own reader, decodes their pictures and sound, converts
the pictures into fifteen pixel formats and feeds the sound to a driver or
to the program's own mixer.
")
set(CPACK_DEBIAN_LIBZARN1_PACKAGE_NAME libzarn1)
set(CPACK_DEBIAN_LIBZARN1_PACKAGE_SECTION libs)
# ld.so's cache follows the library through a trigger (cpack adds its own ldconfig
# calls too, which do no harm).
set(zarn_triggers ${CMAKE_BINARY_DIR}/packaging/libzarn1/triggers)
file(WRITE ${zarn_triggers} "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_LIBZARN1_PACKAGE_CONTROL_EXTRA ${zarn_triggers})
set(CPACK_DEBIAN_LIBZARN1_DESCRIPTION "library that plays ZRN movies
${zarn_library_text}
This package holds the shared library.")

set(CPACK_DEBIAN_LIBZARN-DEV_PACKAGE_NAME libzarn-dev)
set(CPACK_DEBIAN_LIBZARN-DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_LIBZARN-DEV_PACKAGE_DEPENDS "libzarn1 (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_LIBZARN-DEV_DESCRIPTION "library that plays ZRN movies - development files
${zarn_library_text}
This package holds the C header, the static library, the CMake package and
the pkg-config files, the embedding guide and two example programs.")

set(CPACK_DEBIAN_ZARN-TOOLS_PACKAGE_NAME zarn-tools)
set(CPACK_DEBIAN_ZARN-TOOLS_PACKAGE_SECTION video)
# The font ZarnPlay draws its on-screen display and its boxes in (the libraries come from
# the shared-library dependencies).
set(CPACK_DEBIAN_ZARN-TOOLS_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_ZARN-TOOLS_DESCRIPTION "player and tools for ZRN movies
ZarnPlay plays ZRN movies in a window or full screen, with their sound.
zrn describes, decodes, makes, exports and packs them: a movie attached to
a copy of the player plays when that copy is started.")
# The one package of earlier versions is split into these.
foreach(part LIBZARN-DEV ZARN-TOOLS)
  set(CPACK_DEBIAN_${part}_PACKAGE_REPLACES "zarn (<< 1.0.0)")
  set(CPACK_DEBIAN_${part}_PACKAGE_BREAKS "zarn (<< 1.0.0)")
endforeach()

# Each package's copyright and changelog, as Debian keeps them.
foreach(part libzarn1 libzarn-dev zarn-tools)
  set(doc ${CMAKE_BINARY_DIR}/packaging/${part})
  file(MAKE_DIRECTORY ${doc})
  add_custom_command(OUTPUT ${doc}/changelog.gz
    COMMAND gzip -9nc ${ZARN_PACKAGING}/debian/changelog > ${doc}/changelog.gz
    DEPENDS ${ZARN_PACKAGING}/debian/changelog VERBATIM)
  list(APPEND zarn_changelogs ${doc}/changelog.gz)
  if(NOT WIN32)
    install(FILES ${ZARN_PACKAGING}/debian/copyright ${doc}/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${part} COMPONENT ${part})
  endif()
endforeach()
if(NOT WIN32)
  add_custom_target(zarn_changelogs ALL DEPENDS ${zarn_changelogs})
endif()
include(CPack)
