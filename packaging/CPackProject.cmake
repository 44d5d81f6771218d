# Read by cpack before it packs: a Debian package installs under /usr.
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_PACKAGING_INSTALL_PREFIX STREQUAL "/usr")
  message(FATAL_ERROR "The build tree is configured for ${CPACK_PACKAGING_INSTALL_PREFIX}; "
                      "configure it with -DCMAKE_INSTALL_PREFIX=/usr before packing a .deb.")
endif()
