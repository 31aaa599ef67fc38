#pragma once
// The value of a JSON number literal whose grammar has already been checked.

#include <cstdint>
#include <optional>

#include "document/value.h"

namespace velk::json {

struct NumberLiteral {
    const char* begin;  // the whole literal, minus sign included
    const char* end;
    bool negative;
    bool has_fraction_or_exponent;
    bool integer_fits;  // the digits of an integer literal fit an unsigned 64-bit value
    uint64_t integer;   // their value when they fit
};

// UnsignedInt, NegativeInt or Float by the literal's form; absent when a float overflows.
// Floats are correctly rounded; underflow gives zero of the literal's sign; "-0" is Float -0.0.
std::optional<Number> number_from_literal(const NumberLiteral& literal);

// Whether any digit before the exponent marker (or the end) is not zero.
bool has_nonzero_significand(const char* begin, const char* end);

}  // namespace velk::json
