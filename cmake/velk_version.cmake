# The version from project() as a generated header in the build tree: the program's --version, the
# contract document and the library read it from there, the package takes it from project() too.
set(VELK_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/velk_version.h.in ${VELK_GENERATED_DIR}/velk_version.h @ONLY)
# The public header's version macros, installed with it as <velk/version.h>.
set(VELK_PUBLIC_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated-include)
configure_file(${CMAKE_CURRENT_LIST_DIR}/velk_public_version.h.in ${VELK_PUBLIC_GENERATED_DIR}/velk/version.h @ONLY)
