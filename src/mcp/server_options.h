#pragma once
// The command line of velk-mcp: the root directories, the input limit, help and version.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "mcp/tool_calls.h"

namespace velk::mcp {

struct ServerOptions {
    std::vector<std::string> roots;  // empty: the working directory
    uint64_t max_input_bytes = kDefaultMaxInputBytes;
};

// Help or version text to print, or a failure message for a usage error.
struct ServerDisplay {
    std::string text;
};
struct ServerUsageError {
    std::string message;
};
using ServerOptionsOutcome = std::variant<ServerOptions, ServerDisplay, ServerUsageError>;

ServerOptionsOutcome parse_server_options(const std::vector<std::string_view>& words);

std::string server_help_text();

}  // namespace velk::mcp
