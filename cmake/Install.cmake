# Installation in the Filesystem Hierarchy Standard's places (prefix /usr for the package):
#   bin/quorvin, bin/quorvin-tasks
#   share/quorvin/                      the files the program ships with (the reminder's sound)
#   share/applications/quorvin.desktop  the menu entry (Exec: the installed program)
#   share/icons/hicolor/NxN/apps/quorvin.png
#   share/metainfo/org.quorvin.Quorvin.metainfo.xml (AppStream)
#   share/man/man1/quorvin.1.gz, quorvin-tasks.1.gz
#   share/doc/quorvin/                  the pictures' and sounds' licence note
# The program finds share/quorvin from its own folder (store/Startup.h, ResourceFolder), so the
# build folder and an installed copy both work.
include(GNUInstallDirs)

set(QUORVIN_APPSTREAM_ID org.quorvin.Quorvin)

if(TARGET quorvin)
  install(TARGETS quorvin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(TARGET quorvin-tasks)
  install(TARGETS quorvin-tasks RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(FILES ${PROJECT_SOURCE_DIR}/resources/Reminder.wav
  DESTINATION ${CMAKE_INSTALL_DATADIR}/quorvin)
install(FILES ${PROJECT_SOURCE_DIR}/resources/LICENSE
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quorvin RENAME copyright)

if(TARGET quorvin)
  # The menu entry starts the installed program (its path under the prefix given at install
  # time); the per-user entry's marker key (scripts/install-desktop-entry) is not part of it.
  install(CODE "
    file(READ \"${PROJECT_SOURCE_DIR}/resources/quorvin.desktop\" entry)
    string(REGEX REPLACE \"\nExec=[^\n]*\" \"\nExec=\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/quorvin %F\"
      entry \"\${entry}\")
    string(REGEX REPLACE \"\nX-ByQuorvin=[^\n]*\" \"\" entry \"\${entry}\")
    set(dest \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\")
    message(STATUS \"Installing: \${dest}/quorvin.desktop\")
    file(MAKE_DIRECTORY \"\${dest}\")
    file(WRITE \"\${dest}/quorvin.desktop\" \"\${entry}\")
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${dest}/quorvin.desktop\")
  ")

  foreach(size 16 32 48 64 128 256)
    install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/${size}x${size}/quorvin.png
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()

  install(FILES ${PROJECT_SOURCE_DIR}/resources/${QUORVIN_APPSTREAM_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

# The manual pages, compressed as Debian installs them (gzip -9n: no name, no time stamp).
find_program(QUORVIN_GZIP gzip REQUIRED)
set(QUORVIN_MAN_PAGES "")
foreach(page quorvin quorvin-tasks)
  if(TARGET ${page})
    set(out ${PROJECT_BINARY_DIR}/man/${page}.1.gz)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
      COMMAND ${QUORVIN_GZIP} -9nc ${PROJECT_SOURCE_DIR}/resources/man/${page}.1 > ${out}
      DEPENDS ${PROJECT_SOURCE_DIR}/resources/man/${page}.1 VERBATIM)
    list(APPEND QUORVIN_MAN_PAGES ${out})
    install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()
if(QUORVIN_MAN_PAGES)
  add_custom_target(manual_pages ALL DEPENDS ${QUORVIN_MAN_PAGES})
endif()

# The Debian package (scripts/package runs cpack -G DEB): run-time libraries from
# dpkg-shlibdeps, plus what the program needs that is not a linked library.
set(CPACK_PACKAGE_NAME quorvin)
set(CPACK_PACKAGE_VENDOR "Quorvin")
set(CPACK_PACKAGE_CONTACT "Quorvin developers <quorvin@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Auction sniper for Yahoo! Auctions Japan and Rakuten Auction")
set(CPACK_PACKAGE_DESCRIPTION "Quorvin registers auctions as bid tasks and places each bid\
 through an embedded web browser at its moment, a few seconds before the auction ends.\
 Includes quorvin-tasks, the command-line tool for task lists, items and accounts.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY quorvin)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Not linked, needed all the same: the media layer's GStreamer plugins (playing a sound
# crashes without them) and the Japanese fonts of the windows.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, fonts-noto-cjk")
# The desktop's handlers for the quorvin: addresses and opened files; the Secret Service.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, qt6-wayland, gnome-keyring")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)
