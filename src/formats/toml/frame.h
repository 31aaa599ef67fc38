#pragma once
// The framed failure text of the TOML reader: position line, the offending line with a gutter,
// carets under the failing span, and the description.

#include <cstddef>
#include <string>
#include <string_view>

#include "error/input_position.h"

namespace velk::toml {

// `offset` and `length` are byte positions in `text`; the column is counted in characters.
std::string frame_toml_error(std::string_view text, size_t offset, size_t length,
                             std::string_view description);

// The line and the column (in characters, from 1) that the framed text states for `offset`.
InputPosition toml_error_position(std::string_view text, size_t offset);

}  // namespace velk::toml
