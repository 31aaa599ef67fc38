#pragma once
// Unicode White_Space: the characters trimmed around dotpaths, NDJSON lines and YAML/TOML output.

#include <string_view>

namespace velk {

bool is_unicode_white_space(char32_t cp);

// Removes leading and trailing White_Space characters from valid UTF-8 text.
std::string_view trim_unicode_white_space(std::string_view text);

// Removes trailing White_Space characters only.
std::string_view trim_trailing_unicode_white_space(std::string_view text);

}  // namespace velk
