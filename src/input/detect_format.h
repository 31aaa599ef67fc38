#pragma once
// Content sniffing: JSON, then NDJSON, then TOML, else YAML.

#include <string_view>

#include "input/formats.h"

namespace velk {

InputFormat detect_format(std::string_view text);

}  // namespace velk
