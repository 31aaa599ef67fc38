#pragma once
// ASCII digits and letter case, for the grammars and names whose digits and letters are ASCII:
// dotpaths, JSON, YAML and TOML scalars, file extensions, argument names.

#include <string>
#include <string_view>

namespace velk {

inline bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// `c` with an ASCII capital made small; every other byte as it is.
inline char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A copy of `text` with its ASCII capitals made small.
inline std::string ascii_lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

}  // namespace velk
