#pragma once
// YAML text of a Value through libyaml's emitter.

#include <string>

#include "document/value.h"
#include "error/result.h"
#include "formats/format.h"

namespace velk {

// Block-style YAML ending in a line feed.
Result<std::string, FormatError> write_yaml(const Value& value);

}  // namespace velk
