# What `cmake --install` (and so `make install` and the Debian package) puts
# where: the programs, the desktop entry, the icon, the metainfo, the manual
# pages and the documents, all named by the one application id.
include(GNUInstallDirs)

install(TARGETS tilvero RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET tilvero-convert)
  install(TARGETS tilvero-convert RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(FILES data/desktop/${TILVERO_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The metainfo names the converter among what the package provides; a build
# without it installs a copy that does not.
set(metainfo data/desktop/${TILVERO_APP_ID}.metainfo.xml)
if(NOT TARGET tilvero-convert)
  file(READ ${metainfo} text)
  string(REPLACE "    <binary>tilvero-convert</binary>\n" "" text "${text}")
  set(metainfo ${PROJECT_BINARY_DIR}/${TILVERO_APP_ID}.metainfo.xml)
  file(WRITE ${metainfo} "${text}")
endif()
install(FILES ${metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES data/icons/${TILVERO_APP_ID}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(DIRECTORY data/icons/hicolor/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor
        FILES_MATCHING PATTERN "${TILVERO_APP_ID}.png")

install(FILES docs/tilvero.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(TARGET tilvero-convert)
  install(FILES convert/tilvero-convert.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# TILVERO_INSTALL_LICENSE=OFF for a distribution that carries the licence in
# a file of its own (Debian's copyright file).
option(TILVERO_INSTALL_LICENSE "Install LICENSE beside README and NOTICE" ON)
install(FILES README.md NOTICE DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The pictures the README shows, beside it as its links expect.
file(GLOB readme_pictures CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.png)
install(FILES ${readme_pictures} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
if(TILVERO_INSTALL_LICENSE)
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

if(TILVERO_TESTS)
  add_subdirectory(tests/install)
endif()
