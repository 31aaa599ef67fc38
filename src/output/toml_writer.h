#pragma once
// TOML text of an object Value.

#include <string>

#include "document/value.h"
#include "error/result.h"
#include "output/yaml_writer.h"

namespace velk {

// The root must be an object (the caller checks). Fails with "unsupported {} type" with
// {} "unit" when a null occurs anywhere, and names any integer above the signed 64-bit maximum.
Result<std::string, WriteError> write_toml(const Value& root);

}  // namespace velk
