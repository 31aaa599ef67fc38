#pragma once
// Strict RFC 8259 JSON reader working straight from the input bytes.

#include <string_view>

#include "document/value.h"
#include "error/result.h"
#include "input/build_filter.h"
#include "formats/format.h"

namespace velk {

// Reads one JSON text. With a filter, only the filtered places are built (see BuildFilter).
Result<Value, FormatError> read_json(std::string_view text, const BuildFilter* filter = nullptr);

// Whether the text is one valid JSON text, without building anything.
bool is_json(std::string_view text);

}  // namespace velk
