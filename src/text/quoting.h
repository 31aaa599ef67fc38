#pragma once
// Display forms of paths, names and single characters inside messages.

#include <string>
#include <string_view>

namespace velk {

// The text in double quotes, with '"' and '\\' escaped, tab, CR, LF and NUL as \t \r \n \0,
// and every other non-printable character as \u{hex}.
void append_path_quoted(std::string& out, std::string_view text);

// One character in single quotes, escaped like a path except that '\'' is escaped and '"' is not.
void append_char_quoted(std::string& out, char32_t cp);

// Whether a character is shown as it is inside a quoted path.
bool is_printable_for_quoting(char32_t cp);

}  // namespace velk
