/*
 * Writes a key as a dotpath step, bare where parse_dotpath can read it after a '.', and in
 * bracketed quotes otherwise.
 */
#include "path/path_text.h"

namespace velk {

namespace {

bool is_bare_key(std::string_view key) {
    // An empty key needs the quoted form, since parse_dotpath rejects a '.' without a key.
    if (key.empty()) return false;
    for (char c : key) {
        if (!is_key_char(c)) return false;
    }
    return true;
}

}  // namespace

void append_key_step(std::string& path, std::string_view key) {
    if (is_bare_key(key)) {
        path += '.';
        path += key;
        return;
    }
    const bool has_double = key.find('"') != std::string_view::npos;
    const bool has_single = key.find('\'') != std::string_view::npos;
    const char quote = has_double && !has_single ? '\'' : '"';
    path += '[';
    path += quote;
    path += key;
    path += quote;
    path += ']';
}

}  // namespace velk
