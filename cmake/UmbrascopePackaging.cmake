# The Debian package: `cpack -G DEB` in a configured and built tree (see packaging/test-deb.sh).
# It is made from the tree the tests run in: RelWithDebInfo is -O2 -g, the flags Debian builds
# its own packages with; the programs are stripped and their debug info goes into a separate
# umbrascope-dbgsym package, found by gdb and debuginfod through the build id.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME umbrascope)
set(CPACK_PACKAGE_VENDOR "The Umbrascope developers")
set(CPACK_PACKAGE_CONTACT "The Umbrascope developers <maintainers@umbrascope.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "screen saver of glowing creature silhouettes")
set(CPACK_PACKAGE_DESCRIPTION
"Umbrascope draws one creature at a time as the glowing outline of its
silhouette: three strands trace closed curves given by Fourier coefficients,
hold a shape for a few seconds and then morph into the next of 1,025 creatures.

The package holds the settings application with its live and full-screen
previews, the screen-saver program for XScreenSaver and MATE, and
umbrascope-render, which renders frames to PNG or SVG files.")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_PACKAGE_INSTALL_DIRECTORY umbrascope)
# The package installs where the tree was configured for, since the man pages and the theme
# entries name installed paths; packaging/CPackProject.cmake insists on /usr.
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/packaging/CPackProject.cmake)
# CPack's debug-info step strips the programs after copying their debug info out; stripping at
# install time (CPACK_STRIP_FILES) would leave it nothing to copy.
set(CPACK_STRIP_FILES OFF)
set(CPACK_PACKAGE_CHECKSUM SHA256)

set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://umbrascope.app")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xscreensaver | mate-screensaver")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
# Control files with the modes dpkg-deb and lintian expect (0644, scripts 0755).
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The Debian changelog, from the releases in the metainfo.
if(Python3_FOUND)
  set(changelog ${CMAKE_BINARY_DIR}/install/changelog.Debian.gz)
  add_custom_command(OUTPUT ${changelog}
    COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/packaging/make-changelog.py
            ${CMAKE_SOURCE_DIR}/resources/org.umbrascope.Umbrascope.metainfo.xml
            ${CPACK_PACKAGE_NAME} ${CPACK_DEBIAN_PACKAGE_RELEASE} "${CPACK_PACKAGE_CONTACT}" ${changelog}
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/make-changelog.py
            ${CMAKE_SOURCE_DIR}/resources/org.umbrascope.Umbrascope.metainfo.xml
    COMMENT "Debian changelog from the metainfo's releases" VERBATIM)
  add_custom_target(umbrascope_changelog ALL DEPENDS ${changelog})
  install(FILES ${changelog} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/umbrascope)
endif()

include(CPack)
