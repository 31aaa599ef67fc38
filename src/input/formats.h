#pragma once
// The input formats a document can be read in.

#include <string_view>

namespace velk {

enum class InputFormat { json, yaml, toml, ndjson };

// "json", "yaml", "toml", "ndjson".
std::string_view format_name(InputFormat format);

}  // namespace velk
