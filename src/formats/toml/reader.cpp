/*
 * Parses TOML text into an open table tree, then either turns that tree into a Value or reports
 * only whether parsing succeeded.
 */
#include "formats/toml/frame.h"
#include "formats/toml/parser.h"
#include "formats/toml/toml.h"

namespace velk {

using namespace velk::toml;

Result<Value, FormatError> read_toml(std::string_view text, const Selection* selection, bool give_back_read) {
    TomlDocument document;
    TomlParseError error;
    const Route root = Route::root_of(selection);
    if (!parse_toml(text, TomlIntegerRange::Signed64, root, document, error, give_back_read)) {
        // Both calls take error.kept because, with give_back_read, earlier pages of text may
        // already read as zeros.
        return FormatError{frame_toml_error(text, error.offset, error.length, error.description, error.kept),
                           toml_error_position(text, error.offset, error.kept)};
    }
    return finish_toml_table(document.root, root, document);
}

bool looks_like_toml(std::string_view text) {
    TomlDocument document;
    TomlParseError error;
    // Only whether it reads: every element is finished as a placeholder.
    return parse_toml(text, TomlIntegerRange::UpToUnsigned64, Route::nothing(), document, error);
}

}  // namespace velk
