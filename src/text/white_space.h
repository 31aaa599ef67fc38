#pragma once
// Unicode White_Space: the characters trimmed around dotpaths, NDJSON lines and YAML/TOML output;
// and JSON's own white space.

#include <string_view>

namespace velk {

// The four characters JSON allows between its tokens.
inline bool is_json_white_space(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

bool is_unicode_white_space(char32_t cp);

// Removes leading and trailing White_Space characters from valid UTF-8 text.
std::string_view trim_unicode_white_space(std::string_view text);

// Removes trailing White_Space characters only.
std::string_view trim_trailing_unicode_white_space(std::string_view text);

}  // namespace velk
