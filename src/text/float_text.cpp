/*
 * Writes doubles as text for JSON, YAML and TOML with the fewest digits that read back as the same
 * value. `shortest_digits` splits a number into digits and a decimal exponent, and the append
 * functions lay these out with or without an exponent. NaN and infinities are handled before the
 * split, which needs a finite value.
 */
#include "text/float_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "text/raw_output.h"

namespace velk {

// 1500 is first written as `1.5e+03` and becomes the digits `15` with exponent 3. The sign is read
// from the sign bit, so negative zero keeps it.
ShortestDigits shortest_digits(double value) {
    ShortestDigits d;
    d.negative = std::signbit(value);
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
    const char* p = buf;
    const char* end = res.ptr;
    // Form: D[.DDDD]e(+|-)XX
    while (p < end && *p != 'e') {
        if (*p != '.') d.digits[d.count++] = *p;
        ++p;
    }
    ++p;  // 'e'
    bool neg_exp = *p == '-';
    ++p;
    int exp = 0;
    while (p < end) exp = exp * 10 + (*p++ - '0');
    d.exponent = neg_exp ? -exp : exp;
    while (d.count > 1 && d.digits[d.count - 1] == '0') --d.count;
    return d;
}

namespace {

// With digits `15`, exponent -3 gives `0.0015` and exponent 3 gives `1500.0`; digits `12345` with
// exponent 2 give `123.45`. The added `.0` keeps a whole number recognizable as a float.
template <class Out>
void append_positional(Out& out, const ShortestDigits& d) {
    const int n = d.count;
    const int m = d.exponent;
    if (m < 0) {
        out += "0.";
        out.append(static_cast<size_t>(-m - 1), '0');
        out.append(d.digits, static_cast<size_t>(n));
    } else if (m < n - 1) {
        out.append(d.digits, static_cast<size_t>(m + 1));
        out += '.';
        out.append(d.digits + m + 1, static_cast<size_t>(n - m - 1));
    } else {
        out.append(d.digits, static_cast<size_t>(n));
        out.append(static_cast<size_t>(m - n + 1), '0');
        out += ".0";
    }
}

template <class Out>
void append_exponent_form(Out& out, const ShortestDigits& d, bool plus_sign) {
    out += d.digits[0];
    if (d.count > 1) {
        out += '.';
        out.append(d.digits + 1, static_cast<size_t>(d.count - 1));
    }
    out += 'e';
    if (d.exponent < 0) {
        out += '-';
    } else if (plus_sign) {
        out += '+';
    }
    // Room enough: the exponent of a double has at most three digits.
    char buf[8];
    auto res = std::to_chars(buf, buf + sizeof buf, std::abs(d.exponent));
    out.append(buf, static_cast<size_t>(res.ptr - buf));
}

// Shared by JSON and YAML, for std::string and RawOutput alike.
template <class Out>
void append_float_common(Out& out, double value, bool plus_sign, const char* inf, const char* neg_inf,
                         const char* nan) {
    if (std::isnan(value)) {
        out += nan;
        return;
    }
    if (std::isinf(value)) {
        out += value > 0 ? inf : neg_inf;
        return;
    }
    ShortestDigits d = shortest_digits(value);
    if (d.negative) out += '-';
    if (value == 0) {
        out += "0.0";
        return;
    }
    // 1e15 is still written as `1000000000000000.0`, while 1e16 becomes `1e+16` in JSON and `1e16`
    // in YAML. At the small end 0.00001 stays positional and 0.000001 becomes `1e-6`.
    if (d.exponent >= -5 && d.exponent <= 15) {
        append_positional(out, d);
    } else {
        append_exponent_form(out, d, plus_sign);
    }
}

}  // namespace

// JSON has no literal for NaN or the infinities, so all three become `null`.
void append_json_float(std::string& out, double value) {
    append_float_common(out, value, true, "null", "null", "null");
}

void append_json_float(RawOutput& out, double value) {
    append_float_common(out, value, true, "null", "null", "null");
}

void append_yaml_float(std::string& out, double value) {
    append_float_common(out, value, false, ".inf", "-.inf", ".nan");
}

void append_toml_float(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "nan";
        return;
    }
    if (std::isinf(value)) {
        out += value > 0 ? "inf" : "-inf";
        return;
    }
    ShortestDigits d = shortest_digits(value);
    if (d.negative) out += '-';
    if (value == 0) {
        out += "0.0";
        return;
    }
    // No exponent form here, whatever the size: 1e300 is written as a 1, 300 zeros and `.0`.
    append_positional(out, d);
}

}  // namespace velk
