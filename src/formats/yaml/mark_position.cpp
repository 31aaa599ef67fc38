/*
 * Finds the byte offset of a zero-based line and column by stepping through UTF-8 text, first to
 * the wanted line by its breaks, then character by character to the column. Line, column and
 * offset carry over from piece to piece, and a whole text is walked as a single piece.
 */
#include "formats/yaml/mark_position.h"

namespace velk::yaml {

namespace {

// The length of the line break at `at`, or 0 when none starts there.
size_t break_length(std::string_view text, size_t at) {
    // Reads past the end give 0, which matches no break byte, so a CR ending the piece counts as a
    // one-byte break.
    const auto byte = [&](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    const unsigned c = byte(at);
    if (c == '\r') return byte(at + 1) == '\n' ? 2 : 1;
    if (c == '\n') return 1;
    if (c == 0xC2 && byte(at + 1) == 0x85) return 2;
    if (c == 0xE2 && byte(at + 1) == 0x80 && (byte(at + 2) == 0xA8 || byte(at + 2) == 0xA9)) return 3;
    return 0;
}

// The bytes of the UTF-8 character whose first byte is `lead`.
size_t character_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    return 4;
}

}  // namespace

bool MarkWalker::walk(std::string_view piece) {
    if (found_) return true;
    size_t at = 0;
    if (first_) {
        first_ = false;
        if (piece.substr(0, 3) == "\xEF\xBB\xBF") at = 3;  // libyaml does not count the BOM
    }
    while (line_ < mark_.line && at < piece.size()) {
        const size_t length = break_length(piece, at);
        if (length != 0) {
            at += length;
            ++line_;
        } else {
            at += character_length(static_cast<unsigned char>(piece[at]));
        }
    }
    for (; line_ == mark_.line && column_ < mark_.column && at < piece.size(); ++column_) {
        at += character_length(static_cast<unsigned char>(piece[at]));
    }
    // A character cut off at the text's end can carry the walk past it.
    if (at > piece.size()) at = piece.size();
    offset_ += at;
    // A mark exactly at the piece's end stays open: the next piece's first byte has the same
    // offset.
    found_ = line_ == mark_.line && column_ == mark_.column && at < piece.size();
    return found_;
}

InputPosition mark_position(std::string_view text, const YamlMark& mark) {
    MarkWalker walker(mark);
    walker.walk(text);
    return walker.position();
}

}  // namespace velk::yaml
