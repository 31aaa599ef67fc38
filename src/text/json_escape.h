#pragma once
// JSON string escaping, shared by the JSON writer and the error envelope.

#include <string>
#include <string_view>

#include "text/raw_output.h"

namespace velk {

// Appends the text between double quotes, escaping only '"', '\\' and characters below U+0020.
void append_json_string(std::string& out, std::string_view text);
void append_json_string(RawOutput& out, std::string_view text);

}  // namespace velk
