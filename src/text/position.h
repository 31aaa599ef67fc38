#pragma once
// Where in a text a reader failed, and the " at line L column C" form every reader's message uses.

#include <cstddef>
#include <string>
#include <string_view>

#include "formats/format.h"

namespace velk {

// One-based line; the column counts the bytes of that line before the place.
struct TextPosition {
    size_t line = 1;
    size_t column = 0;
    size_t line_start = 0;  // offset of the line's first byte
};

// The number of line feeds in `text`, eight bytes at a time.
size_t count_line_feeds(std::string_view text);

// The place just after the first `count` bytes of `text`. Counted only on failure, so readers keep
// a byte offset on their hot path.
TextPosition locate(std::string_view text, size_t count);

// A reader's failure before its position is written out: what went wrong, and the number of bytes
// of the text up to the place (see `locate`). Readers that already know a line and column (YAML,
// from libyaml's marks) write them with `append_line_column` instead.
struct FailureRecord {
    std::string description;
    size_t offset = 0;
};

// Appends " at line L column C".
void append_line_column(std::string& out, size_t line, size_t column);

// The description followed by its position.
std::string positioned_message(std::string_view text, const FailureRecord& failure);

// The same message, with the position as fields as well.
FormatError positioned_failure(std::string_view text, const FailureRecord& failure);
// The same for a failure whose place `at` was found without the whole text at hand; `text_size`
// is the size of the text.
FormatError positioned_failure(const FailureRecord& failure, const TextPosition& at, size_t text_size);

}  // namespace velk
