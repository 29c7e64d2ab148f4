# The release (./velloran release): for Windows users both programs, the page (the wasm build's), the
# README and the licence with their checksums in one archive in build/win32/release/, beside it the
# Linux build's Debian package (cmake/debian.cmake), and the checksums of both, which anyone can build
# again byte for byte (tools/release-zip).
find_program(VELLORAN_PYTHON python3 REQUIRED)
add_custom_target(release
  COMMAND ${CMAKE_COMMAND} --build ${VELLORAN_NATIVE_BUILD} --target deb
  COMMAND ${VELLORAN_PYTHON} ${PROJECT_SOURCE_DIR}/tools/release-zip ${CMAKE_BINARY_DIR}/release ${VELLORAN_BUILD}
          ${PROJECT_SOURCE_DIR} ${VELLORAN_NATIVE_BUILD}/deb
          $<TARGET_FILE:velloran-alder> ${VELLORAN_WIN32_CLI_BUILD}/cli/velloran-alder-cli.exe
          ${VELLORAN_PAGE_BUILD}/velloran-alder.html
  COMMENT "Making the release archive and the Debian package" VERBATIM)
add_dependencies(release velloran-alder)  # the command line is its own build's (VELLORAN_WIN32_CLI_BUILD)
