#include "formats/toml/frame.h"
#include "formats/toml/parser.h"
#include "formats/toml/toml.h"

namespace velk {

using namespace velk::toml;

Result<Value, FormatError> read_toml(std::string_view text, const Selection* selection) {
    TomlDocument document;
    TomlParseError error;
    if (!parse_toml(text, TomlIntegerRange::Signed64, document, error)) {
        return FormatError{frame_toml_error(text, error.offset, error.length, error.description)};
    }
    return finish_toml_table(std::move(document.root), Route::root_of(selection));
}

bool looks_like_toml(std::string_view text) {
    TomlDocument document;
    TomlParseError error;
    return parse_toml(text, TomlIntegerRange::UpToUnsigned64, document, error);
}

}  // namespace velk
