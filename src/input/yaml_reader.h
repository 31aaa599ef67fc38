#pragma once
// YAML input through libyaml's event parser.

#include <string_view>

#include "document/value.h"
#include "error/result.h"
#include "input/read_error.h"

namespace velk {

Result<Value, ReadError> read_yaml(std::string_view text);

}  // namespace velk
