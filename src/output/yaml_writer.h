#pragma once
// YAML text of a Value through libyaml's emitter.

#include <string>

#include "document/value.h"
#include "error/result.h"

namespace velk {

struct WriteError {
    std::string message;
};

// Block-style YAML ending in a line feed; the caller trims trailing white space.
Result<std::string, WriteError> write_yaml(const Value& value);

}  // namespace velk
