# The Debian package (cpack -G DEB): velk_<version>_<arch>.deb with the command-line tool's files,
# the "velk" install component. Its dependencies are computed from the executable by dpkg-shlibdeps.
set(VELK_MAINTAINER "The velk developers <velk-dev@lists.velk.invalid>")

# Debian wants a copyright file and a changelog beside the documentation.
string(TIMESTAMP VELK_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian-changelog.in ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE VELK_LICENSE_TEXT)
string(REGEX REPLACE "\n$" "" VELK_LICENSE_TEXT "${VELK_LICENSE_TEXT}")
string(REGEX REPLACE "\n\n" "\n.\n" VELK_LICENSE_TEXT "${VELK_LICENSE_TEXT}")
string(REGEX REPLACE "\n" "\n " VELK_LICENSE_TEXT "${VELK_LICENSE_TEXT}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian-copyright.in ${PROJECT_BINARY_DIR}/debian/copyright @ONLY)
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/debian/changelog.gz
  COMMAND gzip -9 -n -c ${PROJECT_BINARY_DIR}/debian/changelog > ${PROJECT_BINARY_DIR}/debian/changelog.gz
  DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog
  VERBATIM)
add_custom_target(velk_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
        DESTINATION ${VELK_DOC_DIR} COMPONENT velk)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velk)
set(CPACK_PACKAGE_VENDOR "The velk developers")
set(CPACK_PACKAGE_CONTACT "${VELK_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "field projection over JSON, YAML, TOML and NDJSON")
# CPack puts the summary first and indents these lines as Debian wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "velk pulls the fields named by dotpaths out of a JSON, YAML, TOML or
NDJSON document and prints the smallest valid slice that holds them, as JSON,
YAML, TOML, NDJSON or bare scalars. Keys are sorted and the output is
byte-stable; every failure is one line of JSON on standard error with a stable
kind and exit status, and 'velk schema' prints a machine-readable contract of
the command line. Made for scripts and automated agents. velk-mcp offers the
same projection to agents as a Model Context Protocol server on stdio.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VELK_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
# Only the tool's component; the library is installed from source (cmake --install).
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};velk;velk;/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Packaging stops with a clear message rather than write a package without its dependencies.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/velk_package_checks.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/velk_package_depends.cmake)
include(CPack)
