#pragma once
// The four TOML string forms. Each scanner starts at the opening delimiter and moves `pos` past
// the closing delimiter. The one-line forms give the string's text as `body`: the bytes between
// the delimiters where nothing needs decoding, else the text decoded into `scratch`. The
// multi-line forms append the text to `out` (cleared first).

#include <cstddef>
#include <string>
#include <string_view>

#include "formats/toml/parser.h"

namespace velk::toml {

bool scan_toml_basic_string(std::string_view text, size_t& pos, std::string& scratch, std::string_view& body,
                            TomlParseError& error);
bool scan_toml_literal_string(std::string_view text, size_t& pos, std::string_view& body,
                              TomlParseError& error);
bool scan_toml_multiline_basic_string(std::string_view text, size_t& pos, std::string& out,
                                      TomlParseError& error);
bool scan_toml_multiline_literal_string(std::string_view text, size_t& pos, std::string& out,
                                        TomlParseError& error);

}  // namespace velk::toml
