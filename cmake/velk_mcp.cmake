# velk-mcp: the MCP server over standard input and output. Its sources are a small library of
# their own on top of velk_core, so the unit tests reach them; the executable is one short file.
add_library(velk_mcp STATIC
    src/mcp/file_access.cpp
    src/mcp/line_splitter.cpp
    src/mcp/mcp_entry.cpp
    src/mcp/rpc.cpp
    src/mcp/server.cpp
    src/mcp/server_options.cpp
    src/mcp/tool_arguments.cpp
    src/mcp/tool_calls.cpp
    src/mcp/tool_failure.cpp
    src/mcp/tool_list.cpp
)
target_link_libraries(velk_mcp PUBLIC velk_internal)

add_executable(velk-mcp src/mcp/main.cpp)
target_link_libraries(velk-mcp PRIVATE velk_mcp)
# The same link choices as velk's: the C++ runtime linked in outside sanitizer builds, stripped
# in Release builds.
if(NOT VELK_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_link_options(velk-mcp PRIVATE -static-libstdc++ -static-libgcc)
endif()
target_link_options(velk-mcp PRIVATE $<$<CONFIG:Release>:-s>)
