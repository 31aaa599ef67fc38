# The library for other projects (the "development" component): the public header, the static
# library, a CMake package (find_package(velk) gives velk::core) and a pkg-config file. The library
# is static, so both carry its own dependencies, libyaml and utf8proc.
set(VELK_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/velk)

install(FILES include/velk/velk.h ${VELK_PUBLIC_GENERATED_DIR}/velk/version.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/velk COMPONENT development)
install(TARGETS velk_core EXPORT velkTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(EXPORT velkTargets NAMESPACE velk:: DESTINATION ${VELK_CMAKE_DIR} COMPONENT development)

include(CMakePackageConfigHelpers)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/velkConfig.cmake.in
  ${PROJECT_BINARY_DIR}/velkConfig.cmake INSTALL_DESTINATION ${VELK_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/velkConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/velkConfig.cmake ${PROJECT_BINARY_DIR}/velkConfigVersion.cmake
        DESTINATION ${VELK_CMAKE_DIR} COMPONENT development)

# The pkg-config file finds the prefix relative to its own place, so the installed tree can move.
file(RELATIVE_PATH VELK_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/velk.pc.in ${PROJECT_BINARY_DIR}/velk.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/velk.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
