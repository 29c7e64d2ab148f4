# The release for Windows users (./velloran release): both programs, the page (the wasm build's), the
# README and their checksums in one archive in build/win32/release/, which anyone can build again byte
# for byte (tools/release-zip).
find_program(VELLORAN_PYTHON python3 REQUIRED)
file(STRINGS ${PROJECT_SOURCE_DIR}/resources/ids.h code REGEX "^#define VELLORAN_BUILD ")
string(REGEX REPLACE ".*\"(.*)\".*" "\\1" code "${code}")
add_custom_target(release
  COMMAND ${VELLORAN_PYTHON} ${PROJECT_SOURCE_DIR}/tools/release-zip ${CMAKE_BINARY_DIR}/release ${code}
          ${PROJECT_SOURCE_DIR} $<TARGET_FILE:velloran-alder> ${VELLORAN_WIN32_CLI_BUILD}/cli/velloran-alder-cli.exe
          ${VELLORAN_PAGE_BUILD}/velloran-alder.html
  COMMENT "Making the release archive" VERBATIM)
add_dependencies(release velloran-alder)  # the command line is its own build's (VELLORAN_WIN32_CLI_BUILD)
