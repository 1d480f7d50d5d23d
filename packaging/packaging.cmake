# What a player installs on Linux: install rules for the launcher, its desktop entry, icons and
# metainfo, and the client package when one is given; CPack turns them into a .deb and a portable
# .tar.gz (`./run package`). The Windows zip and setup are made by packaging/windows_zip.sh and
# packaging/windows_setup.sh.
if(NOT VALDORO_SHELL STREQUAL "gtk" OR NOT TARGET valdoro)
  return()
endif()

include(GNUInstallDirs)

set(VALDORO_PACKAGE_MAINTAINER "Valdoro server team <team@valdoro.invalid>" CACHE STRING
    "Maintainer of the .deb, as \"Name <address>\"")
# Goes with the version in project(): both change together at every release.
set(VALDORO_RELEASE_DATE 2026-12-16)

# The binary lives in a folder of its own, so that the launcher, which looks for its client
# package beside its own executable, finds it as lib/valdoro/game. This path is the same on every
# architecture, so GNUInstallDirs' multiarch LIBDIR is not used.
set(VALDORO_INSTALL_PRIVATEDIR lib/valdoro)
set(app_id com.valdoro.launcher)
set(packaging_dir ${CMAKE_CURRENT_LIST_DIR})
set(packaging_out ${CMAKE_BINARY_DIR}/packaging)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS valdoro RUNTIME DESTINATION ${VALDORO_INSTALL_PRIVATEDIR})

# bin/valdoro is a relative link, so the .tar.gz works wherever it is unpacked.
file(RELATIVE_PATH launcher_from_bindir /${CMAKE_INSTALL_BINDIR} /${VALDORO_INSTALL_PRIVATEDIR}/valdoro)
file(MAKE_DIRECTORY ${packaging_out}/bin)
file(CREATE_LINK ${launcher_from_bindir} ${packaging_out}/bin/valdoro SYMBOLIC)
install(FILES ${packaging_out}/bin/valdoro DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${packaging_dir}/${app_id}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${packaging_dir}/${app_id}.metainfo.xml.in ${packaging_out}/${app_id}.metainfo.xml
               @ONLY)
install(FILES ${packaging_out}/${app_id}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The icon set's PNGs, each in the hicolor folder of its size; 128x128@2x is the 128 icon for
# twice the scale.
foreach(icon 32x32 128x128 128x128@2)
  string(REPLACE "@2" "@2x" icon_file ${icon})
  install(FILES ${PROJECT_SOURCE_DIR}/icons/${icon_file}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${icon}/apps RENAME ${app_id}.png)
endforeach()

# Debian wants the changelog and the manual page compressed at the highest level, without a name
# or time stamp.
execute_process(COMMAND date -u -R -d ${VALDORO_RELEASE_DATE}
                OUTPUT_VARIABLE VALDORO_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
foreach(document changelog valdoro.6)
  configure_file(${packaging_dir}/${document}.in ${packaging_out}/${document} @ONLY)
  add_custom_command(
    OUTPUT ${packaging_out}/${document}.gz
    COMMAND gzip -9 -n -f -k ${packaging_out}/${document}
    DEPENDS ${packaging_out}/${document}
    VERBATIM)
  list(APPEND compressed_documents ${packaging_out}/${document}.gz)
endforeach()
add_custom_target(packaging_documents ALL DEPENDS ${compressed_documents})
install(FILES ${packaging_dir}/copyright ${packaging_out}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${packaging_out}/valdoro.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

# The client package comes with each packaging run, not with the build: VALDORO_CLIENT_PACKAGE
# in the environment of cpack (or cmake --install) names the team's folder; unset or empty, there
# is none. A folder that holds clientupdate/game is a package root: its clientupdate/game and, when
# it has one, its built-in game copy clearclientgtasa/GTA San Andreas go beside the launcher as
# they are, where the launcher finds them, as in the Windows folder (windows_stage.sh), with the
# package's manifest that make.sh writes (VALDORO_CLIENT_MANIFEST) as clientupdate/manifest.json,
# and nothing else of the root does. Any other folder becomes game/, where the launcher looks first.
# VALDORO_WITHOUT_GAME_COPY set leaves the game copy out: in the .deb it would lie under /usr,
# where players may not write, and the launcher would offer a folder it cannot deploy into.
# It is the server team's folder: whatever its permissions, players must be able to read it.
string(CONFIGURE [[
  set(client "$ENV{VALDORO_CLIENT_PACKAGE}")
  if(NOT client STREQUAL "")
    if(NOT IS_DIRECTORY "${client}")
      message(FATAL_ERROR "VALDORO_CLIENT_PACKAGE is not a folder: ${client}")
    endif()
    set(copies "${client}" game)
    if(IS_DIRECTORY "${client}/clientupdate/game")
      set(copies)
      set(parts "clientupdate/game")
      if("$ENV{VALDORO_WITHOUT_GAME_COPY}" STREQUAL "")
        list(APPEND parts "clearclientgtasa/GTA San Andreas")
      endif()
      foreach(part IN LISTS parts)
        if(IS_DIRECTORY "${client}/${part}")
          list(APPEND copies "${client}/${part}" "${part}")
        endif()
      endforeach()
    endif()
    # The package's manifest, which make.sh writes (VALDORO_CLIENT_MANIFEST).
    if(copies AND NOT "$ENV{VALDORO_CLIENT_MANIFEST}" STREQUAL "")
      file(INSTALL "$ENV{VALDORO_CLIENT_MANIFEST}"
           DESTINATION "${CMAKE_INSTALL_PREFIX}/@VALDORO_INSTALL_PRIVATEDIR@/clientupdate"
           FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endif()
    while(copies)
      list(POP_FRONT copies from to)
      file(INSTALL "${from}/" DESTINATION "${CMAKE_INSTALL_PREFIX}/@VALDORO_INSTALL_PRIVATEDIR@/${to}"
           FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
           DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                 WORLD_READ WORLD_EXECUTE)
    endwhile()
  endif()
]] install_client_package @ONLY)
install(CODE "${install_client_package}")

set(CPACK_GENERATOR DEB TGZ)
set(CPACK_PACKAGE_NAME valdoro)
set(CPACK_PACKAGE_VENDOR "Valdoro server team")
set(CPACK_PACKAGE_CONTACT ${VALDORO_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "лаунчер ролевого сервера Valdoro для GTA: San Andreas")
set(CPACK_PACKAGE_DESCRIPTION "\
Находит папку GTA: San Andreas или даёт выбрать её, устанавливает в неё
клиент сервера Valdoro, сохраняя исходный samp.dll, и запускает игру
с адресом сервера через Wine.
.
Клиентский пакет сервера лежит в /usr/lib/valdoro.")
set(CPACK_PACKAGE_FILE_NAME valdoro-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Not "games": Debian keeps that section for packages with programs in /usr/games.
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The game's client is a 32-bit Windows program: Wine and its 32-bit half (wine32 is
# Multi-Arch: foreign, so wine32:i386 answers on amd64 once the i386 architecture is added).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "wine, wine32")

include(CPack)
