/*
 * Builds the quoted forms of text and single characters that go into messages. Both entry points
 * append the surrounding quotes themselves and hand each code point to one shared escaper, telling
 * it which quote is in use so that the other kind stays unescaped. Text is decoded one code point
 * at a time, and the Unicode category decides whether a character beyond ASCII is shown or written
 * as a hex escape.
 */
#include "text/quoting.h"

#include <utf8proc.h>

#include "text/utf8.h"

namespace velk {

bool is_printable_for_quoting(char32_t cp) {
    // The plain space belongs to category ZS, which is rejected below, so it has to be accepted
    // first; U+00A0 in the same category is escaped.
    if (cp == 0x20) return true;
    switch (utf8proc_category(static_cast<utf8proc_int32_t>(cp))) {
        case UTF8PROC_CATEGORY_CN:
        case UTF8PROC_CATEGORY_CC:
        case UTF8PROC_CATEGORY_CF:
        case UTF8PROC_CATEGORY_CO:
        case UTF8PROC_CATEGORY_CS:
        case UTF8PROC_CATEGORY_ZS:
        case UTF8PROC_CATEGORY_ZL:
        case UTF8PROC_CATEGORY_ZP:
        case UTF8PROC_CATEGORY_MN:
        case UTF8PROC_CATEGORY_MC:
        case UTF8PROC_CATEGORY_ME:
            return false;
        default:
            return true;
    }
}

namespace {

void append_escaped_char(std::string& out, char32_t cp, char quote) {
    static constexpr char kHex[] = "0123456789abcdef";
    switch (cp) {
        case '\t':
            out += "\\t";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\n':
            out += "\\n";
            return;
        case 0:
            out += "\\0";
            return;
        case '\\':
            out += "\\\\";
            return;
        default:
            break;
    }
    if (cp == static_cast<char32_t>(quote)) {
        out += '\\';
        out += quote;
        return;
    }
    if (cp < 0x80 && cp >= 0x20 && cp != 0x7F) {
        out += static_cast<char>(cp);
        return;
    }
    if (cp >= 0x80 && is_printable_for_quoting(cp)) {
        append_utf8(out, cp);
        return;
    }
    char digits[8];
    int n = 0;
    do {
        digits[n++] = kHex[cp & 0xF];
        cp >>= 4;
    } while (cp != 0);
    out += "\\u{";
    while (n > 0) out += digits[--n];
    out += '}';
}

}  // namespace

void append_path_quoted(std::string& out, std::string_view text) {
    out += '"';
    size_t pos = 0;
    while (pos < text.size()) append_escaped_char(out, decode_utf8(text, pos), '"');
    out += '"';
}

void append_char_quoted(std::string& out, char32_t cp) {
    out += '\'';
    append_escaped_char(out, cp, '\'');
    out += '\'';
}

}  // namespace velk
