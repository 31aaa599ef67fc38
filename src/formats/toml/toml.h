#pragma once
// TOML 1.1.0: the reader, the detection tier and the writer.

#include <string>
#include <string_view>

#include "document/value.h"
#include "error/result.h"
#include "formats/format.h"
#include "select/selection.h"

namespace velk {

// The document as an object; failures carry the framed multi-line message. With a selection,
// the tables it wants nothing of are left as placeholders. With `give_back_read`, the caller will
// not read the text again: the whole pages of the lines read are given back to the system while
// the tree is built (they read as zeros from then on).
Result<Value, FormatError> read_toml(std::string_view text, const Selection* selection = nullptr,
                                     bool give_back_read = false);

// The detection tier: the text parses as TOML, every integer lies between the signed 64-bit
// minimum and the unsigned 64-bit maximum, and no float overflows.
bool looks_like_toml(std::string_view text);

// TOML text of an object value; the root must be an object (the caller checks). Fails with
// "unsupported {} type" with {} "unit" when a null occurs anywhere, and names any integer above
// the signed 64-bit maximum.
Result<std::string, FormatError> write_toml(const Value& root);

}  // namespace velk
