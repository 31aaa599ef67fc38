#pragma once
// YAML input through libyaml's event parser.

#include <string_view>

#include "document/value.h"
#include "error/result.h"
#include "input/build_filter.h"
#include "formats/format.h"

namespace velk {

// Reads a text holding exactly one YAML document. With a filter, only the filtered places are
// built (see BuildFilter); failures are the same either way.
Result<Value, FormatError> read_yaml(std::string_view text, const BuildFilter* filter = nullptr);

}  // namespace velk
