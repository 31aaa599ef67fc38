# velk_core: everything in src/ except the process entry, as one static library. Its only public
# header is include/velk/velk.h; the rest of src/ is private to the build. velk_internal gives the
# executable, the tests, the benchmarks and the fuzz targets the private headers as well.
set(VELK_CORE_SOURCES
    src/api/api_errors.cpp
    src/api/file_input.cpp
    src/api/outline.cpp
    src/api/velk_api.cpp
    src/api/visit_value.cpp
    src/document/keep_until_exit.cpp
    src/resources/memory_budget.cpp
    src/document/number_text.cpp
    src/document/compact_string.cpp
    src/document/tree_memory.cpp
    src/document/tree_pages.cpp
    src/document/value.cpp
    src/error/app_error.cpp
    src/formats/json/block_index.cpp
    src/formats/json/block_index_x86.cpp
    src/formats/json/element_bounds.cpp
    src/formats/json/indexed_check.cpp
    src/formats/json/number.cpp
    src/formats/json/parser.cpp
    src/formats/json/reader.cpp
    src/formats/json/tree_floor.cpp
    src/formats/json/writer.cpp
    src/formats/ndjson/reader.cpp
    src/formats/toml/datetime.cpp
    src/formats/toml/frame.cpp
    src/formats/toml/numbers.cpp
    src/formats/toml/parser.cpp
    src/formats/toml/reader.cpp
    src/formats/toml/strings.cpp
    src/formats/toml/text.cpp
    src/formats/toml/tree.cpp
    src/formats/toml/tree_floor.cpp
    src/formats/toml/writer.cpp
    src/formats/yaml/block_scanner.cpp
    src/formats/yaml/event_batch.cpp
    src/formats/yaml/event_parser.cpp
    src/formats/yaml/event_stream.cpp
    src/formats/yaml/mark_position.cpp
    src/formats/yaml/node_events.cpp
    src/formats/yaml/reader.cpp
    src/formats/yaml/scalar_forms.cpp
    src/formats/yaml/tree_floor.cpp
    src/formats/yaml/value_builder.cpp
    src/formats/yaml/writer.cpp
    src/input/detect_format.cpp
    src/input/arriving_input.cpp
    src/input/parallel_elements.cpp
    src/input/windowed_input.cpp
    src/input/growing_buffer.cpp
    src/input/read_document.cpp
    src/input/read_input.cpp
    src/input/read_steps.cpp
    src/main/completions.cpp
    src/main/completions_bash.cpp
    src/main/completions_elvish.cpp
    src/main/completions_fish.cpp
    src/main/completions_powershell.cpp
    src/main/completions_zsh.cpp
    src/main/contract.cpp
    src/main/dispatch.cpp
    src/main/entry.cpp
    src/main/envelope.cpp
    src/main/failure_text.cpp
    src/main/help_text.cpp
    src/main/jaro.cpp
    src/main/parse_command_line.cpp
    src/main/styling.cpp
    src/main/write_all.cpp
    src/output/render.cpp
    src/path/dotpath.cpp
    src/path/path_text.cpp
    src/project/flat_raw.cpp
    src/project/path_diagnostics.cpp
    src/project/projection.cpp
    src/resources/give_back_pages.cpp
    src/resources/heap_reserve.cpp
    src/resources/plan.cpp
    src/resources/process_limits.cpp
    src/resources/worker_pool.cpp
    src/run/output_builder.cpp
    src/run/run_ndjson.cpp
    src/run/run_projection.cpp
    src/run/tree_room.cpp
    src/select/selection.cpp
    src/select/tree_builder.cpp
    src/text/float_text.cpp
    src/text/json_escape.cpp
    src/text/position.cpp
    src/text/quoting.cpp
    src/text/raw_output.cpp
    src/text/utf8.cpp
    src/text/utf8_avx2.cpp
    src/text/white_space.cpp
)

add_library(velk_core STATIC ${VELK_CORE_SOURCES})
add_library(velk::core ALIAS velk_core)
set_target_properties(velk_core PROPERTIES OUTPUT_NAME velk EXPORT_NAME core)
target_include_directories(velk_core
  PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include> $<BUILD_INTERFACE:${VELK_PUBLIC_GENERATED_DIR}>
         $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>
  PRIVATE ${PROJECT_SOURCE_DIR}/src ${VELK_GENERATED_DIR})
# Large NDJSON inputs are read on two threads.
find_package(Threads REQUIRED)
target_link_libraries(velk_core PUBLIC PkgConfig::YAML PkgConfig::UTF8PROC Threads::Threads)
# The public header needs C++17; the library itself is built as C++20.
target_compile_features(velk_core PUBLIC cxx_std_17)

add_library(velk_internal INTERFACE)
target_include_directories(velk_internal INTERFACE ${PROJECT_SOURCE_DIR}/src ${VELK_GENERATED_DIR})
target_link_libraries(velk_internal INTERFACE velk_core)
