#pragma once
// Text forms of finite 64-bit floats, built from their shortest round-trip decimal digits.

#include <string>

namespace velk {

class RawOutput;

// The shortest digits d1..dn (no trailing zeros) that read back as the same double, and the
// decimal exponent m of d1, so that |value| = d1.d2...dn x 10^m. Zero has the single digit 0.
struct ShortestDigits {
    bool negative = false;
    char digits[24] = {};
    int count = 0;
    int exponent = 0;
};

ShortestDigits shortest_digits(double value);

// JSON: positional for -5 <= m <= 15, else exponent form with an explicit sign ("1e+16").
void append_json_float(std::string& out, double value);
// The same, written through a RawOutput.
void append_json_float(RawOutput& out, double value);
// YAML: as JSON but without "+" in the exponent ("1e16").
void append_yaml_float(std::string& out, double value);
// TOML: always positional, integral values end in ".0".
void append_toml_float(std::string& out, double value);

}  // namespace velk
