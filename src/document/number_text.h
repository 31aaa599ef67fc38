#pragma once
// The compact text of a number, shared by the JSON writer and raw output lines.

#include <string>

#include "document/value.h"
#include "text/raw_output.h"

namespace velk {

// Integers in decimal, floats in the JSON float form (see append_json_float).
void append_number_text(std::string& out, const Number& number);
void append_number_text(RawOutput& out, const Number& number);

}  // namespace velk
