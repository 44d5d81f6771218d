# The installed layout, in the GNU directories a distribution expects (paths under the prefix):
#   bin/                            umbrascope, umbrascope-render
#   libexec/umbrascope/             umbrascope-saver, umbrascope-idle: run by hosts, not by people
#   libexec/xscreensaver/           umbrascope-saver, a link: XScreenSaver puts this folder first
#                                   on the path it runs hacks from, so the bare name finds it
#   share/umbrascope/               the shape library with its credits and licence
#   share/applications/             the desktop entry, and screensavers/umbrascope.desktop, the
#                                   theme entry MATE's screen saver lists
#   share/metainfo/                 the AppStream metainfo
#   share/icons/hicolor/            the app icon: scalable, symbolic and 16-512 px
#   share/xscreensaver/config/      umbrascope-saver.xml, the saver's page in XScreenSaver's settings
#   share/man/man1, man6            umbrascope(1), umbrascope-render(1), umbrascope-saver(6)
#   share/doc/umbrascope/           copyright
# Nothing is written outside the prefix, and nothing compiled lands under share/.
include(GNUInstallDirs)

set(UMBRASCOPE_XSCREENSAVER_HACKDIR "${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver" CACHE STRING
    "Folder XScreenSaver runs its hacks from (Debian: libexec/xscreensaver under /usr)")
set(UMBRASCOPE_XSCREENSAVER_CONFIGDIR "${CMAKE_INSTALL_DATADIR}/xscreensaver/config" CACHE STRING
    "Folder of XScreenSaver's per-hack settings descriptions")

set(umbrascope_datadir "${CMAKE_INSTALL_DATADIR}/umbrascope")
set(umbrascope_libexecdir "${CMAKE_INSTALL_LIBEXECDIR}/umbrascope")
set(umbrascope_docdir "${CMAKE_INSTALL_DATAROOTDIR}/doc/umbrascope")

function(umbrascope_full_path out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

umbrascope_full_path(UMBRASCOPE_FULL_BINDIR "${CMAKE_INSTALL_BINDIR}")
umbrascope_full_path(UMBRASCOPE_FULL_LIBEXECDIR "${umbrascope_libexecdir}")
umbrascope_full_path(UMBRASCOPE_FULL_DATADIR "${umbrascope_datadir}")
umbrascope_full_path(UMBRASCOPE_FULL_HACKDIR "${UMBRASCOPE_XSCREENSAVER_HACKDIR}")
umbrascope_full_path(UMBRASCOPE_FULL_CONFIGDIR "${UMBRASCOPE_XSCREENSAVER_CONFIGDIR}")

# Installed programs find the data folder relative to their own folder, so a staging install
# (DESTDIR) and a relocated tree work as well as the final one.
if(TARGET umbrascope_platform)
  file(RELATIVE_PATH data_from_bin "${UMBRASCOPE_FULL_BINDIR}" "${UMBRASCOPE_FULL_DATADIR}")
  file(RELATIVE_PATH data_from_libexec "${UMBRASCOPE_FULL_LIBEXECDIR}" "${UMBRASCOPE_FULL_DATADIR}")
  target_compile_definitions(umbrascope_platform PRIVATE
    UMBRASCOPE_DATA_FROM_BINDIR="${data_from_bin}"
    UMBRASCOPE_DATA_FROM_LIBEXECDIR="${data_from_libexec}")
endif()

# The shape library with its credits and licence.
install(FILES ${CMAKE_SOURCE_DIR}/resources/vyrn-meta.json ${CMAKE_SOURCE_DIR}/resources/vyrn.bin
        ${CMAKE_SOURCE_DIR}/CREDITS.md ${CMAKE_SOURCE_DIR}/LICENSE
        DESTINATION ${umbrascope_datadir})

if(UMBRASCOPE_CORE_ONLY)
  return()
endif()

install(TARGETS umbrascope umbrascope-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET umbrascope-idle)
  install(TARGETS umbrascope-idle RUNTIME DESTINATION ${umbrascope_libexecdir})
endif()

if(APPLE)
  # macOS keeps the module bundle: the program with its own copy of the library.
  install(TARGETS umbrascope-saver DESTINATION ${umbrascope_datadir}/Umbrascope.saver/Contents/MacOS)
  install(FILES ${CMAKE_SOURCE_DIR}/resources/vyrn-meta.json ${CMAKE_SOURCE_DIR}/resources/vyrn.bin
          ${CMAKE_SOURCE_DIR}/CREDITS.md ${CMAKE_SOURCE_DIR}/LICENSE
          DESTINATION ${umbrascope_datadir}/Umbrascope.saver/Contents/Resources)
else()
  install(TARGETS umbrascope-saver RUNTIME DESTINATION ${umbrascope_libexecdir})

  # XScreenSaver: a relative link in its hack folder, and the saver's settings page.
  file(RELATIVE_PATH hack_target "${UMBRASCOPE_FULL_HACKDIR}" "${UMBRASCOPE_FULL_LIBEXECDIR}/umbrascope-saver")
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/install/xscreensaver)
  file(CREATE_LINK "${hack_target}" ${CMAKE_BINARY_DIR}/install/xscreensaver/umbrascope-saver SYMBOLIC)
  install(FILES ${CMAKE_BINARY_DIR}/install/xscreensaver/umbrascope-saver
          DESTINATION ${UMBRASCOPE_XSCREENSAVER_HACKDIR})
  install(FILES ${CMAKE_SOURCE_DIR}/resources/xscreensaver/umbrascope-saver.xml
          DESTINATION ${UMBRASCOPE_XSCREENSAVER_CONFIGDIR})

  # MATE's theme entry names the saver by its full path, which is only known at install time
  # (cmake --install --prefix, CPack): written then.
  install(CODE "
    set(libexec \"${umbrascope_libexecdir}\")
    if(NOT IS_ABSOLUTE \"\${libexec}\")
      set(libexec \"\${CMAKE_INSTALL_PREFIX}/\${libexec}\")
    endif()
    set(UMBRASCOPE_SAVER_PROGRAM \"\${libexec}/umbrascope-saver\")
    configure_file(\"${CMAKE_SOURCE_DIR}/resources/screensavers/umbrascope.desktop.in\"
                   \"${CMAKE_BINARY_DIR}/install/screensavers/umbrascope.desktop\" @ONLY)
  ")
  install(FILES ${CMAKE_BINARY_DIR}/install/screensavers/umbrascope.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications/screensavers)
endif()

# Desktop entry, metainfo and icons.
install(FILES ${CMAKE_SOURCE_DIR}/resources/org.umbrascope.Umbrascope.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/resources/org.umbrascope.Umbrascope.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
set(icondir ${CMAKE_SOURCE_DIR}/resources/icons/app)
install(FILES ${icondir}/org.umbrascope.Umbrascope.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${icondir}/org.umbrascope.Umbrascope-symbolic.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/symbolic/apps)
file(GLOB icon_sizes RELATIVE ${icondir}/png CONFIGURE_DEPENDS ${icondir}/png/*)
foreach(size ${icon_sizes})
  install(FILES ${icondir}/png/${size}/org.umbrascope.Umbrascope.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# The metainfo's newest release must be this version.
file(READ ${CMAKE_SOURCE_DIR}/resources/org.umbrascope.Umbrascope.metainfo.xml metainfo)
string(REGEX MATCH "<release version=\"([^\"]+)\"" _ "${metainfo}")
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "The newest release in org.umbrascope.Umbrascope.metainfo.xml is "
                      "'${CMAKE_MATCH_1}', the project's version ${PROJECT_VERSION}: add a <release>.")
endif()

# Man pages, each from one scdoc source, compressed as distributions ship them.
find_program(UMBRASCOPE_SCDOC scdoc)
find_program(UMBRASCOPE_GZIP gzip)
if(UMBRASCOPE_SCDOC AND UMBRASCOPE_GZIP)
  set(pages)
  foreach(source umbrascope.1 umbrascope-render.1 umbrascope-saver.6)
    string(REGEX MATCH "[0-9]$" section ${source})
    configure_file(${CMAKE_SOURCE_DIR}/packaging/man/${source}.scd ${CMAKE_BINARY_DIR}/man/${source}.scd @ONLY)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/${source}.gz
      COMMAND ${UMBRASCOPE_SCDOC} < ${CMAKE_BINARY_DIR}/man/${source}.scd > ${CMAKE_BINARY_DIR}/man/${source}
      COMMAND ${UMBRASCOPE_GZIP} -9nf ${CMAKE_BINARY_DIR}/man/${source}
      DEPENDS ${CMAKE_BINARY_DIR}/man/${source}.scd
      COMMENT "Man page ${source}")
    list(APPEND pages ${CMAKE_BINARY_DIR}/man/${source}.gz)
    install(FILES ${CMAKE_BINARY_DIR}/man/${source}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  endforeach()
  add_custom_target(umbrascope_man ALL DEPENDS ${pages})
else()
  message(WARNING "scdoc or gzip not found: the man pages are neither built nor installed")
endif()

# The copyright file Debian asks for, from LICENSE and CREDITS.md.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND)
  set(copyright ${CMAKE_BINARY_DIR}/install/copyright)
  add_custom_command(OUTPUT ${copyright}
    COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/packaging/make-copyright.py
            ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_SOURCE_DIR}/CREDITS.md ${copyright}
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/make-copyright.py ${CMAKE_SOURCE_DIR}/LICENSE
            ${CMAKE_SOURCE_DIR}/CREDITS.md
    COMMENT "copyright from LICENSE and CREDITS.md" VERBATIM)
  add_custom_target(umbrascope_copyright ALL DEPENDS ${copyright})
  install(FILES ${copyright} DESTINATION ${umbrascope_docdir})
else()
  message(WARNING "python3 not found: the copyright file is not built")
endif()
