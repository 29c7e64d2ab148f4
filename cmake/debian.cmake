# The Debian package of the Linux command line (tools/debian-package), in deb/ of this build: made of
# what cmake --install lays out, as ./velloran release publishes it beside the Windows archive.
find_program(VELLORAN_DPKG_DEB dpkg-deb)
if(VELLORAN_DPKG_DEB AND NOT VELLORAN_SANITIZE)
  add_custom_target(deb
    COMMAND ${PROJECT_SOURCE_DIR}/tools/debian-package ${CMAKE_BINARY_DIR} ${CMAKE_BINARY_DIR}/deb
            ${PROJECT_SOURCE_DIR} ${VELLORAN_BUILD}
    COMMENT "Making the Debian package" VERBATIM)
  add_dependencies(deb velloran-alder-cli)
endif()
