#include "formats/toml/frame.h"

#include <algorithm>

#include "text/position.h"

namespace velk::toml {

namespace {

// Characters from the line's start to `offset`, from 1: every byte that is not a UTF-8
// continuation byte counts.
size_t character_column(std::string_view text, size_t line_start, size_t offset) {
    size_t column = 1;
    for (size_t i = line_start; i < offset; ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++column;
    }
    return column;
}

// The place of `offset`, counted from the first byte still held.
TextPosition locate_kept(std::string_view text, size_t offset, TomlKeptText kept) {
    // The reader keeps every place it can fail at; a place before the kept bytes is counted from
    // the start, as when nothing was given back.
    if (offset < kept.offset) kept = {};
    TextPosition at = locate(text.substr(kept.offset), offset - kept.offset);
    at.line += kept.line - 1;
    at.line_start += kept.offset;
    return at;
}

}  // namespace

InputPosition toml_error_position(std::string_view text, size_t offset, TomlKeptText kept) {
    offset = std::min(offset, text.size());
    const TextPosition at = locate_kept(text, offset, kept);
    return InputPosition{at.line, character_column(text, at.line_start, offset), offset};
}

std::string frame_toml_error(std::string_view text, size_t offset, size_t length,
                             std::string_view description, TomlKeptText kept) {
    offset = std::min(offset, text.size());
    const TextPosition at = locate_kept(text, offset, kept);
    const size_t line_start = at.line_start;
    const size_t line_number = at.line;
    size_t line_end = text.find('\n', line_start);
    if (line_end == std::string_view::npos) line_end = text.size();
    std::string_view line = text.substr(line_start, line_end - line_start);

    const size_t column = character_column(text, line_start, offset);
    size_t carets = std::max<size_t>(1, std::min(length, line_end - offset));

    std::string number = std::to_string(line_number);
    std::string gutter(number.size() + 1, ' ');
    std::string out;
    out.reserve(line.size() + description.size() + 96);
    out += "TOML parse error at line ";
    out += number;
    out += ", column ";
    out += std::to_string(column);
    out += '\n';
    out += gutter;
    out += "|\n";
    out += number;
    out += " | ";
    out += line;
    out += '\n';
    out += gutter;
    out += '|';
    out.append(column, ' ');
    out.append(carets, '^');
    out += '\n';
    out += description;
    out += '\n';
    return out;
}

}  // namespace velk::toml
