#pragma once
// How YAML scalar texts read as null, booleans, integers and floats. Shared by the YAML reader,
// which resolves plain scalars and tagged scalars with these rules, and the YAML writer, which
// quotes every string that would otherwise read back as something else.

#include <cstdint>
#include <optional>
#include <string_view>

namespace velk::yaml {

struct YamlScalar {
    enum class Form : uint8_t {
        Null,
        Bool,
        UnsignedInt,
        NegativeInt,
        IntOutOfRange,  // an integer that only fits 128 bits
        Float,          // finite
        NonFinite,      // .inf, -.inf, .nan and friends: read as null
        Text,
    };
    Form form = Form::Text;
    bool boolean = false;
    uint64_t unsigned_value = 0;
    int64_t negative_value = 0;
    double float_value = 0.0;
};

// "~", "null", "Null", "NULL" (not the empty text).
bool is_yaml_null_word(std::string_view text);
// "true", "True", "TRUE", "false", "False", "FALSE".
std::optional<bool> parse_yaml_bool(std::string_view text);
// After one optional sign, two or more characters: "0" and then decimal digits only (007, -01).
bool is_leading_zero_digits(std::string_view text);
// Hexadecimal, octal, binary or decimal integers with the sign rules of plain scalars; Text when
// the text is no integer or does not fit 128 bits.
YamlScalar parse_yaml_int(std::string_view text);
// .inf/.nan words and finite decimal literals (digit strings included); Text otherwise.
YamlScalar parse_yaml_float(std::string_view text);
// Whether the text could read as an integer beyond 64 bits: no text of 18 characters or fewer can,
// in any radix, with or without a sign.
inline bool may_exceed_64_bits(std::string_view text) { return text.size() > 18; }
// The value of an untagged plain scalar: the first of null, bool, integer, float (not for
// leading-zero digit strings) that matches, else Text.
YamlScalar resolve_plain_yaml_scalar(std::string_view text);

}  // namespace velk::yaml
