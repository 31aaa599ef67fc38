#pragma once
// The output formats of the command line.

#include <string_view>

namespace velk {

enum class OutputFormat { auto_, json, yaml, toml, ndjson, raw };

// "auto", "json", "yaml", "toml", "ndjson", "raw".
std::string_view output_format_name(OutputFormat format);

}  // namespace velk
