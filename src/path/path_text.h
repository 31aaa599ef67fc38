#pragma once
// Writing dotpaths: the text of a step that reads back as the same step.

#include <string>
#include <string_view>

namespace velk {

// A character a key may have after a '.' in a dotpath.
inline bool is_key_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// Appends the step to the member `key`: `.key` when every character of it may stand bare,
// otherwise `["key"]`, or `['key']` when the key holds a double quote. A key holding both quote
// characters cannot be written in the path language; it is written `["key"]` all the same.
void append_key_step(std::string& path, std::string_view key);

// Appends `[]`, the step to every element of an array.
inline void append_each_step(std::string& path) { path += "[]"; }

}  // namespace velk
