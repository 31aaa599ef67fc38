#pragma once
// The tools the server offers, as `tools/list` describes them. The projection's arguments come
// from the command line's argument table, the same table the contract is written from.

#include <cstdint>
#include <string>
#include <string_view>

#include "document/value.h"
#include "main/arg_table.h"

namespace velk::mcp {

inline constexpr std::string_view kProjectTool = "project";
inline constexpr std::string_view kOutlineTool = "outline";

// The largest result text a call returns unless it names another `max_bytes`.
inline constexpr uint64_t kDefaultMaxBytes = 64 * 1024;

// The argument name of a command-line option: its long name with '_' for '-' ("allow_missing").
std::string argument_name(const args::OptionSpec& option);

// The value of `tools/list`: {"tools":[...]}.
Value tool_list();

}  // namespace velk::mcp
