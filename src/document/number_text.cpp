/*
 * Writes a Number as text into a RawOutput or a std::string. The stored form picks the conversion:
 * std::to_chars for the two integer forms, append_json_float for floats.
 */
#include "document/number_text.h"

#include <charconv>

#include "text/float_text.h"

namespace velk {

namespace {

// The longest 64-bit integer with its sign is 20 characters.
constexpr size_t kLongestInteger = 20;

}  // namespace

void append_number_text(RawOutput& out, const Number& n) {
    switch (n.form()) {
        case Number::Form::UnsignedInt:
            // Room must be reserved first, because to_chars writes straight at the cursor;
            // advance_to then takes in the characters written.
            out.reserve(kLongestInteger);
            out.advance_to(
                std::to_chars(out.cursor(), out.cursor() + kLongestInteger, n.unsigned_value()).ptr);
            return;
        case Number::Form::NegativeInt:
            out.reserve(kLongestInteger);
            out.advance_to(
                std::to_chars(out.cursor(), out.cursor() + kLongestInteger, n.negative_value()).ptr);
            return;
        case Number::Form::Float:
            append_json_float(out, n.float_value());
            return;
    }
}

void append_number_text(std::string& out, const Number& n) {
    // Both extremes, 18446744073709551615 and -9223372036854775808, fill exactly 20 characters, so
    // to_chars cannot run out of room and its error code is not checked.
    char buf[kLongestInteger];
    switch (n.form()) {
        case Number::Form::UnsignedInt:
            out.append(buf, std::to_chars(buf, buf + sizeof buf, n.unsigned_value()).ptr);
            return;
        case Number::Form::NegativeInt:
            out.append(buf, std::to_chars(buf, buf + sizeof buf, n.negative_value()).ptr);
            return;
        case Number::Form::Float:
            append_json_float(out, n.float_value());
            return;
    }
}

}  // namespace velk
