#pragma once
// Help, usage and version texts generated from the argument table, with terminal styling.

#include <span>
#include <string>
#include <string_view>

#include "main/arg_table.h"

namespace velk {

// The usage line(s) after "Usage: "; the root's second line starts under the first.
std::string usage_lines(const args::CommandSpec& command, std::string_view bin);

// "--output <OUTPUT>", "--flat": an option as failure messages name it.
std::string option_label(const args::OptionSpec& option);

// "<SHELL>", "[FILE]", "[COMMAND]...": a positional as usage lines and messages show it.
std::string positional_label(const args::PositionalSpec& positional);

// "[possible values: json, yaml, toml, ndjson]".
std::string possible_values_list(std::span<const args::PossibleValue> values);

// The short (-h) or long (--help) help of a command, ending with a line feed.
std::string help_text(const args::CommandSpec& command, bool long_help, std::string_view bin);

// The program name, a space, the version and a line feed.
std::string version_text();

}  // namespace velk
