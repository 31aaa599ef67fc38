# velk_core: everything in src/ except the process entry, as one static library. Its only public
# header is include/velk/velk.h; the rest of src/ is private to the build. velk_internal gives the
# executable, the tests, the benchmarks and the fuzz targets the private headers as well.
file(GLOB_RECURSE VELK_CORE_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*.cpp)
list(REMOVE_ITEM VELK_CORE_SOURCES ${PROJECT_SOURCE_DIR}/src/main/main.cpp)

add_library(velk_core STATIC ${VELK_CORE_SOURCES})
add_library(velk::core ALIAS velk_core)
set_target_properties(velk_core PROPERTIES OUTPUT_NAME velk EXPORT_NAME core)
target_include_directories(velk_core
  PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>
  PRIVATE ${PROJECT_SOURCE_DIR}/src ${VELK_GENERATED_DIR})
# Large NDJSON and YAML inputs are read on two threads.
find_package(Threads REQUIRED)
target_link_libraries(velk_core PUBLIC PkgConfig::YAML PkgConfig::UTF8PROC Threads::Threads)
# The public header needs C++17; the library itself is built as C++20.
target_compile_features(velk_core PUBLIC cxx_std_17)

add_library(velk_internal INTERFACE)
target_include_directories(velk_internal INTERFACE ${PROJECT_SOURCE_DIR}/src ${VELK_GENERATED_DIR})
target_link_libraries(velk_internal INTERFACE velk_core)
