#pragma once
// The framed failure text of the TOML reader: position line, the offending line with a gutter,
// carets under the failing span, and the description.

#include <cstddef>
#include <string>
#include <string_view>

#include "error/input_position.h"

namespace velk::toml {

// Where the bytes of a text that are still held begin: a line's start, and that line's number.
// The reader may give the bytes before it back once it has read past them.
struct TomlKeptText {
    size_t offset = 0;
    size_t line = 1;
};

// `offset` and `length` are byte positions in `text`, at or after `kept.offset`; the column is
// counted in characters.
std::string frame_toml_error(std::string_view text, size_t offset, size_t length,
                             std::string_view description, TomlKeptText kept = {});

// The line and the column (in characters, from 1) that the framed text states for `offset`.
InputPosition toml_error_position(std::string_view text, size_t offset, TomlKeptText kept = {});

}  // namespace velk::toml
