#pragma once
// The four TOML string forms. Each scanner starts at the opening delimiter, appends the string's
// text to `out` (cleared first), and moves `pos` past the closing delimiter.

#include <cstddef>
#include <string>
#include <string_view>

#include "formats/toml/parser.h"

namespace velk::toml {

bool scan_toml_basic_string(std::string_view text, size_t& pos, std::string& out, TomlParseError& error);
bool scan_toml_literal_string(std::string_view text, size_t& pos, std::string& out, TomlParseError& error);
bool scan_toml_multiline_basic_string(std::string_view text, size_t& pos, std::string& out,
                                      TomlParseError& error);
bool scan_toml_multiline_literal_string(std::string_view text, size_t& pos, std::string& out,
                                        TomlParseError& error);

}  // namespace velk::toml
