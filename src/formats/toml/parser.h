#pragma once
// The TOML 1.1.0 grammar and its table-definition rules, read straight from the input bytes
// into a TomlTable tree.

#include <cstddef>
#include <string>
#include <string_view>

#include "formats/toml/frame.h"
#include "formats/toml/tree.h"

namespace velk::toml {

struct TomlParseError {
    size_t offset = 0;  // byte offset of the failing span in the text
    size_t length = 0;  // bytes of the span (the frame shows at least one caret)
    std::string description;
    // The bytes still held when the reader failed; the failing span lies in them.
    TomlKeptText kept;
};

enum class TomlIntegerRange : uint8_t {
    // Integers must fit signed 64 bits (reading).
    Signed64,
    // Integers up to the unsigned 64-bit maximum are admitted too (content detection).
    UpToUnsigned64,
};

// Deepest nesting of arrays, inline tables and key components.
inline constexpr int kTomlMaxDepth = 128;

// Parses a whole document into `document` (its root still open: see finish_toml_table).
// Returns false and fills `error` on the first failure. An element of an array of tables is
// finished as soon as the next one begins, since headers reach only the last element: `root` is
// the route the finished document will be read along. With `give_back_read`, the memory of the
// lines read is handed back to the system as the reader goes (the text must be in pages the
// caller owns and will not read again): the tree grows while the text shrinks. A failure needs
// only the bytes from the start of the entry it is in, which stay.
bool parse_toml(std::string_view text, TomlIntegerRange range, const Route& root, TomlDocument& document,
                TomlParseError& error, bool give_back_read = false);

}  // namespace velk::toml
