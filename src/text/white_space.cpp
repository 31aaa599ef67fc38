/*
 * Recognises Unicode white space and trims it from text by narrowing a view, so nothing is copied
 * and the result is valid only as long as the caller's bytes. The front is walked forwards by
 * decoding, the back by stepping over continuation bytes to find where the last character starts.
 */
#include "text/white_space.h"

#include "text/utf8.h"

namespace velk {

bool is_unicode_white_space(char32_t cp) {
    if (cp <= 0x20) return cp == 0x20 || (cp >= 0x09 && cp <= 0x0D);
    if (cp < 0x85) return false;
    switch (cp) {
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return cp >= 0x2000 && cp <= 0x200A;
    }
}

namespace {

// Start of the code point that ends just before `end`.
size_t previous_code_point(std::string_view text, size_t end) {
    // The caller guarantees end > 0; otherwise this subtraction would wrap around.
    size_t pos = end - 1;
    while (pos > 0 && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) --pos;
    return pos;
}

}  // namespace

std::string_view trim_trailing_unicode_white_space(std::string_view text) {
    size_t end = text.size();
    while (end > 0) {
        size_t start = previous_code_point(text, end);
        size_t pos = start;
        // Decoding moves pos, so start keeps the place to cut at if the character is white space.
        if (!is_unicode_white_space(decode_utf8(text, pos))) break;
        end = start;
    }
    return text.substr(0, end);
}

std::string_view trim_unicode_white_space(std::string_view text) {
    size_t begin = 0;
    while (begin < text.size()) {
        size_t pos = begin;
        if (!is_unicode_white_space(decode_utf8(text, pos))) break;
        begin = pos;
    }
    return trim_trailing_unicode_white_space(text.substr(begin));
}

}  // namespace velk
