#pragma once
// JSON text of a Value, compact or pretty (two-space indent).

#include <string>

#include "document/value.h"

namespace velk {

enum class JsonStyle { compact, pretty };

void append_json(std::string& out, const Value& value, JsonStyle style);
std::string write_json(const Value& value, JsonStyle style);

}  // namespace velk
