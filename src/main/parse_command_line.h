#pragma once
// Parsing the process arguments against the argument table.

#include <span>
#include <string>
#include <string_view>

#include "main/cli.h"

namespace velk {

// The name usage lines show: the last component of the invocation path when it is valid UTF-8, else "velk".
std::string program_name(std::string_view invocation_path);

// `args[0]` is the invocation path. Help and version requests answer with Display, a command line that does
// not fit the table with Failure, anything else with the parsed record.
ParseOutcome parse_command_line(std::span<const std::string_view> args);

}  // namespace velk
