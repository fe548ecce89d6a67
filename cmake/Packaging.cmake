# Installing Duplicon as a desktop program (cmake --install) and its Debian
# package (cpack). Only for the platforms with a Linux desktop's layout.
include(GNUInstallDirs)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The programs go to bin/ and the stand-in driver to lib/duplicon/: the
# loader looks there, relative to the program's own folder (bus/Driver.cpp),
# so neither is a setting.
install(TARGETS duplicon-cli RUNTIME DESTINATION bin)
install(TARGETS duplicon-simbus LIBRARY DESTINATION lib/duplicon)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/duplicon-cli.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME duplicon-cli)

set(DUPLICON_PACKAGING_DIR ${CMAKE_BINARY_DIR}/packaging)
set(DUPLICON_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/duplicon)

# Manual pages and the changelog, compressed as Debian wants them and
# without a time stamp, so the same sources give the same package.
find_program(DUPLICON_GZIP gzip REQUIRED)
set(DUPLICON_MAN_CLI ${DUPLICON_PACKAGING_DIR}/duplicon-cli.1)
add_custom_command(
  OUTPUT ${DUPLICON_MAN_CLI}.gz
  COMMAND ${CMAKE_SOURCE_DIR}/packaging/man/make-cli-page.sh ${CMAKE_SOURCE_DIR}/packaging/man/duplicon-cli.1.in
          $<TARGET_FILE:duplicon-cli> ${PROJECT_VERSION} ${DUPLICON_MAN_CLI}
  COMMAND ${DUPLICON_GZIP} -9nf ${DUPLICON_MAN_CLI}
  DEPENDS duplicon-cli ${CMAKE_SOURCE_DIR}/packaging/man/duplicon-cli.1.in
          ${CMAKE_SOURCE_DIR}/packaging/man/make-cli-page.sh
  COMMENT "Manual page of duplicon-cli from its help texts")
add_custom_command(
  OUTPUT ${DUPLICON_PACKAGING_DIR}/changelog.gz
  COMMAND ${DUPLICON_GZIP} -9nc ${CMAKE_SOURCE_DIR}/packaging/changelog > ${DUPLICON_PACKAGING_DIR}/changelog.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog)
set(duplicon_packaging_outputs ${DUPLICON_MAN_CLI}.gz ${DUPLICON_PACKAGING_DIR}/changelog.gz)
install(FILES ${DUPLICON_MAN_CLI}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${DUPLICON_PACKAGING_DIR}/changelog.gz
        DESTINATION ${DUPLICON_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME duplicon)

# The window program and what puts it in the desktop's menu.
if(TARGET duplicon)
  install(TARGETS duplicon RUNTIME DESTINATION bin)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/man/duplicon.1.in ${DUPLICON_PACKAGING_DIR}/duplicon.1 @ONLY)
  add_custom_command(
    OUTPUT ${DUPLICON_PACKAGING_DIR}/duplicon.1.gz
    COMMAND ${DUPLICON_GZIP} -9nc ${DUPLICON_PACKAGING_DIR}/duplicon.1 > ${DUPLICON_PACKAGING_DIR}/duplicon.1.gz
    DEPENDS ${DUPLICON_PACKAGING_DIR}/duplicon.1)
  list(APPEND duplicon_packaging_outputs ${DUPLICON_PACKAGING_DIR}/duplicon.1.gz)
  install(FILES ${DUPLICON_PACKAGING_DIR}/duplicon.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  install(FILES ${CMAKE_SOURCE_DIR}/packaging/duplicon.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  # File managers open copy image files (.pkf) in Duplicon.
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/duplicon-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
          RENAME duplicon.xml)
  set(DUPLICON_APPSTREAM_ID com.korvane.duplicon)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/duplicon.metainfo.xml.in
                 ${DUPLICON_PACKAGING_DIR}/${DUPLICON_APPSTREAM_ID}.metainfo.xml @ONLY)
  install(FILES ${DUPLICON_PACKAGING_DIR}/${DUPLICON_APPSTREAM_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/icons/duplicon.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  foreach(size 16 22 24 32 48 64 128 256)
    install(FILES ${CMAKE_SOURCE_DIR}/packaging/icons/duplicon-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME duplicon.png)
  endforeach()
endif()
add_custom_target(duplicon_packaging_files ALL DEPENDS ${duplicon_packaging_outputs})

# --- the Debian package: duplicon_VERSION_ARCH.deb -----------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME duplicon)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Korvane)
set(CPACK_PACKAGE_CONTACT "Duplicon developers <duplicon@korvane.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "copy Pucklet devices over the Strandnet bus")
# Wrapped here: the package tools show the lines as they are.
set(CPACK_PACKAGE_DESCRIPTION
    "Duplicon copies the memory image of one Pucklet device onto many others
over the Strandnet bus: it reads a master device, keeps its image in a file,
and writes it to blank devices one after another, attended or unattended.

Where no Ovrik driver is installed, Duplicon runs on its own simulated
Strandnet bus. duplicon-cli runs the same copy engine for scripts and
production benches.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://duplicon.korvane.example/)
# The libraries the programs link come from dpkg-shlibdeps (Qt, the C++
# runtime, libcrypto's libssl3 for the fingerprint); the windows also need
# Qt's platform plugins, which are loaded, not linked.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(TARGET duplicon AND QT_VERSION_MAJOR EQUAL 6)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)
endif()
# The windows ask for Arial; this is the font with its metrics.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-liberation)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
