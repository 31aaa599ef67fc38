/*
 * Parses a TOML text into a temporary tree, which the reader turns into a Value or an error framed
 * with its place, and which the probe discards.
 */
#include "input/toml_reader.h"

#include "input/toml_frame.h"
#include "input/toml_parser.h"

namespace velk {

Result<Value, ReadError> read_toml(std::string_view text) {
    TomlTable root;
    TomlParseError error;
    if (!parse_toml(text, TomlIntegerRange::Signed64, root, error)) {
        return ReadError{frame_toml_error(text, error.offset, error.length, error.description)};
    }
    return finish_toml_table(std::move(root));
}

bool looks_like_toml(std::string_view text) {
    TomlTable root;
    TomlParseError error;
    // The integer range asked for here differs from the one in read_toml.
    return parse_toml(text, TomlIntegerRange::UpToUnsigned64, root, error);
}

}  // namespace velk
