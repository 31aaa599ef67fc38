#pragma once
// TOML integer and float literals, including the range checks of the reader.

#include <string>
#include <string_view>

#include "document/value.h"
#include "formats/toml/parser.h"

namespace velk::toml {

// Reads `word` (the whole literal: sign, digits, underscores, prefix, point, exponent, or
// inf/nan) into a number Value; nan and the infinities become null. On failure returns false with the
// description in `description`; the failure covers the whole word.
bool parse_toml_number(std::string_view word, TomlIntegerRange range, Value& out, std::string& description);

}  // namespace velk::toml
