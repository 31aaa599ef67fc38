#pragma once
// TOML text of an object Value.

#include <string>

#include "document/value.h"
#include "error/result.h"
#include "formats/format.h"

namespace velk {

// The root must be an object (the caller checks). Fails with "unsupported {} type" with
// {} "unit" when a null occurs anywhere.
Result<std::string, FormatError> write_toml(const Value& root);

}  // namespace velk
