# Installation layout and packaging.
#
# The game reads kaczka.png from the directory of its real program file, so the two
# live together in their own directory, lib/pondlet, and bin/pondlet only points
# there. The directory is fixed rather than the multiarch library directory: it
# holds a program, not libraries, and the symlink's relative target depends on it.
include(GNUInstallDirs)

set(PONDLET_APP_ID org.pondlet.pondlet)
set(PONDLET_PROGRAM_DIR lib/pondlet)

# Directories come out world-readable whatever the umask of whoever installs.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS pondlet RUNTIME DESTINATION ${PONDLET_PROGRAM_DIR})
install(FILES assets/kaczka.png DESTINATION ${PONDLET_PROGRAM_DIR})

# A relative link keeps working under DESTDIR, inside the package and after a move
# of the whole prefix. Installing a ready link copies it as a link.
file(CREATE_LINK ../${PONDLET_PROGRAM_DIR}/pondlet ${CMAKE_CURRENT_BINARY_DIR}/bin-pondlet SYMBOLIC)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/bin-pondlet
  DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME pondlet)

install(FILES packaging/${PONDLET_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES packaging/${PONDLET_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
install(FILES assets/kaczka-48.png
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/48x48/apps RENAME ${PONDLET_APP_ID}.png)
install(FILES assets/kaczka.svg
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps RENAME ${PONDLET_APP_ID}.svg)
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)

# The Debian package: cpack -G DEB in the build directory.
set(PONDLET_MAINTAINER "The Pondlet developers <pondlet@example.org>"
  CACHE STRING "Maintainer named in the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pondlet)
set(CPACK_PACKAGE_VENDOR "The Pondlet developers")
set(CPACK_PACKAGE_CONTACT "${PONDLET_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small clicking game with a duck")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PONDLET_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps reads the libraries the program really links, so the Qt
# dependencies follow whatever Qt the package was built against.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# CPack puts the summary first and indents these lines as Debian wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Pondlet shows a duck in a small window. Every click on the duck earns money,
which buys upgrades that make clicks worth more or earn money on their own.
A statistics view counts clicks, time played and money earned. The game is
in Polish and saves nothing between runs.")
include(CPack)
