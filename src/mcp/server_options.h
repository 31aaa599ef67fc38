#pragma once
// The command line of velk-mcp: the root directories, the input limit, help and version.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "mcp/tool_calls.h"

namespace velk::mcp {

// The options of velk-mcp, for the parser, the help text and the manual page.
struct ServerOptionSpec {
    std::string_view long_name;   // without the leading dashes
    char short_name;              // '\0' when there is none
    std::string_view value_name;  // empty for a switch
    std::string_view help;
    uint64_t default_count;  // shown as the default when not 0
};

inline constexpr ServerOptionSpec kServerOptions[] = {
    {"root", '\0', "DIR",
     "A directory whose files the tools may read, links resolved; repeat for more (default: the working "
     "directory)",
     0},
    {"max-input-bytes", '\0', "N", "The largest file or inline text a call may read", kDefaultMaxInputBytes},
    {"help", 'h', "", "Print help", 0},
    {"version", 'V', "", "Print version", 0},
};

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
