#pragma once
// TOML text of keys, strings and inline values.

#include <string>
#include <string_view>

#include "document/value.h"

namespace velk::toml {

// Bare when made only of ASCII letters, digits, "-" and "_"; a literal string when it holds a
// quotation mark or reverse solidus but no apostrophe or control character; else a basic string.
void append_toml_key(std::string& out, std::string_view key);

// The first of the five string forms that can hold the text (see the .cpp).
void append_toml_string(std::string& out, std::string_view text);

// Booleans, numbers, strings, arrays and inline tables. Returns false, having written part of
// the value and set `failure` to why, when a value inside it has no TOML form: a null, or an
// integer above the signed 64-bit maximum.
bool append_toml_inline(std::string& out, const Value& value, std::string& failure);

}  // namespace velk::toml
