# Installation layout and packaging.
#
# The game reads kaczka.png from the directory of its real program file, so the two
# live together in a directory of their own, and the command on the PATH only points
# there with a relative link (which keeps working under DESTDIR, inside the package
# and after a move of the whole prefix).
#
# Two layouts, as two sets of install components:
# - `cmake --install` (the components `game` and `shared`) lays the game out as
#   software built from source usually is: the program in lib/pondlet and the command
#   in bin, which every distribution has on the PATH (PREFIX is /usr/local unless told
#   otherwise).
# - `cpack -G DEB` (the components `debian` and `shared`) follows Debian's games
#   policy: the program in lib/games/pondlet, the command in games, the manual page and
#   changelog compressed, binaries stripped as Debian strips them.
# The directory is fixed rather than the multiarch library directory: it holds a
# program, not libraries, and the links' relative targets depend on it.
include(GNUInstallDirs)

set(PONDLET_APP_ID org.pondlet.pondlet)

# Directories come out world-readable whatever the umask of whoever installs.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(pondlet_file_permissions OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# Installs the program and its picture into `program_dir` and a link to the program
# as `command_dir`/pondlet, all as part of `component`.
function(pondlet_install_game component program_dir command_dir exclude)
  install(TARGETS pondlet RUNTIME DESTINATION ${program_dir} COMPONENT ${component} ${exclude})
  if(component STREQUAL "debian")
    # Like dh_strip: the compiler's version notes are of no use to anyone at run time.
    install(CODE "
      if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${program_dir}/pondlet\"
                        COMMAND_ERROR_IS_FATAL ANY)
      endif()" COMPONENT ${component} ${exclude})
  endif()
  install(FILES assets/kaczka.png DESTINATION ${program_dir}
    PERMISSIONS ${pondlet_file_permissions} COMPONENT ${component} ${exclude})
  file(RELATIVE_PATH target /${command_dir} /${program_dir}/pondlet)
  file(CREATE_LINK ${target} ${CMAKE_CURRENT_BINARY_DIR}/pondlet-link-${component} SYMBOLIC)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/pondlet-link-${component}
    DESTINATION ${command_dir} RENAME pondlet COMPONENT ${component} ${exclude})
endfunction()

pondlet_install_game(game lib/pondlet ${CMAKE_INSTALL_BINDIR} "")
pondlet_install_game(debian lib/games/pondlet games EXCLUDE_FROM_ALL)
install(FILES packaging/pondlet.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6
  PERMISSIONS ${pondlet_file_permissions} COMPONENT game)

# Compressed as dh_compress does, without a name or time stamp in the header, so that
# two builds give the same bytes. Redone whenever a source changes.
foreach(source packaging/pondlet.6 packaging/changelog)
  get_filename_component(name ${source} NAME)
  set(compressed ${CMAKE_CURRENT_BINARY_DIR}/packaging/${name}.gz)
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/packaging)
  execute_process(COMMAND gzip -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/${source}
    OUTPUT_FILE ${compressed} COMMAND_ERROR_IS_FATAL ANY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endforeach()
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/pondlet.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6
  PERMISSIONS ${pondlet_file_permissions} COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR}
  PERMISSIONS ${pondlet_file_permissions} COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
  RENAME pondlet PERMISSIONS ${pondlet_file_permissions} COMPONENT debian EXCLUDE_FROM_ALL)

# What both layouts share: the menu entry, its icons, the description for software
# centres and the licence.
install(FILES packaging/${PONDLET_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications
  PERMISSIONS ${pondlet_file_permissions} COMPONENT shared)
install(FILES packaging/${PONDLET_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo
  PERMISSIONS ${pondlet_file_permissions} COMPONENT shared)
install(FILES assets/kaczka-48.png
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/48x48/apps RENAME ${PONDLET_APP_ID}.png
  PERMISSIONS ${pondlet_file_permissions} COMPONENT shared)
install(FILES assets/kaczka.svg
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps RENAME ${PONDLET_APP_ID}.svg
  PERMISSIONS ${pondlet_file_permissions} COMPONENT shared)
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright
  PERMISSIONS ${pondlet_file_permissions} COMPONENT shared)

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
# Modes inside the package do not depend on the umask of whoever builds it.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/package_modes.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/package_member_modes.cmake)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PONDLET_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
# One package of the Debian layout and what both layouts share.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL shared debian)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
# Without it the game opens its window through XWayland on a Wayland desktop.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-wayland)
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
