/*
 * Decides which form a YAML scalar's text reads as and computes its value. Integers lose their
 * sign and radix prefix, are gathered as a 128-bit magnitude and then sorted into a form by sign
 * and size; floats must match a decimal grammar before the standard library converts them. For
 * plain scalars the first character picks the tests to run, with integers tried before floats.
 * Text is the default form, so the number parsers report a mismatch by returning a scalar whose
 * form was left alone.
 */
#include "formats/yaml/scalar_forms.h"

#include <charconv>
#include <limits>

#include "text/ascii.h"

namespace velk::yaml {

namespace {

// The marker keeps GCC and Clang from warning about the non-standard type in pedantic builds.
__extension__ typedef unsigned __int128 U128;

constexpr std::string_view kInfWords[] = {".inf", ".Inf", ".INF"};
constexpr std::string_view kNegInfWords[] = {"-.inf", "-.Inf", "-.INF"};
constexpr std::string_view kNanWords[] = {".nan", ".NaN", ".NAN"};

template <size_t N>
bool is_one_of(std::string_view text, const std::string_view (&words)[N]) {
    for (std::string_view w : words) {
        if (text == w) return true;
    }
    return false;
}

int digit_value(char c, int radix) {
    int v;
    if (c >= '0' && c <= '9') {
        v = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        v = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
        v = c - 'A' + 10;
    } else {
        return -1;
    }
    // A digit too large for the radix is foreign too: '9' in an octal run gives -1.
    return v < radix ? v : -1;
}

// The magnitude of a non-empty run of digits of the radix; absent for an empty run, a foreign
// character or a value beyond 128 bits.
std::optional<U128> parse_magnitude(std::string_view digits, int radix) {
    if (digits.empty()) return std::nullopt;
    const auto base = static_cast<unsigned>(radix);
    // Up to 16 digits of any radix up to 16 fit 64 bits: those are summed without a check.
    const size_t short_run = digits.size() < 16 ? digits.size() : 16;
    uint64_t head = 0;
    for (size_t i = 0; i < short_run; ++i) {
        const int d = digit_value(digits[i], radix);
        if (d < 0) return std::nullopt;
        head = head * base + static_cast<unsigned>(d);
    }
    U128 value = head;
    // Past them each digit is checked against the largest value that takes one more.
    const U128 max = ~U128(0);
    // The test has to come before the multiplication, since unsigned arithmetic wraps silently. In
    // decimal the maximum ends in 5, so a value equal to max / 10 still takes a 5 but refuses a 6.
    const U128 before_last = max / base;
    const auto last_digit = static_cast<unsigned>(max % base);
    for (size_t i = short_run; i < digits.size(); ++i) {
        const int d = digit_value(digits[i], radix);
        if (d < 0) return std::nullopt;
        const auto digit = static_cast<unsigned>(d);
        if (value > before_last || (value == before_last && digit > last_digit)) return std::nullopt;
        value = value * base + digit;
    }
    return value;
}

int radix_of_prefix(std::string_view text) {
    // 0 means no prefix. Prefix letters are lower case only, so "0X1F" goes on as decimal and
    // fails at the X.
    if (text.size() < 2 || text[0] != '0') return 0;
    switch (text[1]) {
        case 'x':
            return 16;
        case 'o':
            return 8;
        case 'b':
            return 2;
        default:
            return 0;
    }
}

YamlScalar unsigned_result(U128 magnitude) {
    YamlScalar r;
    if (magnitude <= std::numeric_limits<uint64_t>::max()) {
        r.form = YamlScalar::Form::UnsignedInt;
        r.unsigned_value = static_cast<uint64_t>(magnitude);
    } else {
        // Only the form is reported here; 18446744073709551616 (2^64) is the first magnitude to
        // land in this branch.
        r.form = YamlScalar::Form::IntOutOfRange;
    }
    return r;
}

YamlScalar negative_result(U128 magnitude) {
    YamlScalar r;
    const U128 int64_limit = U128(1) << 63;
    const U128 int128_limit = U128(1) << 127;
    if (magnitude == 0) {
        r.form = YamlScalar::Form::UnsignedInt;  // -0 is the integer zero
    } else if (magnitude <= int64_limit) {
        r.form = YamlScalar::Form::NegativeInt;
        // 2^63 itself does not fit int64_t, so one is taken off before the cast and again after
        // negating: 9223372036854775808 becomes 9223372036854775807, then its negative, then the
        // int64_t minimum.
        r.negative_value = static_cast<int64_t>(-static_cast<int64_t>(magnitude - 1) - 1);
    } else if (magnitude <= int128_limit) {
        // The negative side ends at -2^127, the signed 128-bit minimum; a larger magnitude leaves
        // the form at Text.
        r.form = YamlScalar::Form::IntOutOfRange;
    }
    return r;
}

// A decimal literal: optional sign, digits with an optional point and fraction (at least one
// digit in all), optional exponent "e"/"E" with optional sign and at least one digit.
bool is_decimal_literal(std::string_view t) {
    size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    // Counts digits on both sides of the point, so "5." and ".5" pass while "." alone does not.
    size_t digits = 0;
    while (i < t.size() && is_digit(t[i])) ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && is_digit(t[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        size_t exp_digits = 0;
        while (i < t.size() && is_digit(t[i])) ++i, ++exp_digits;
        if (exp_digits == 0) return false;
    }
    return i == t.size();
}

// For a decimal literal too large or too small for a double: whether it is too large.
bool literal_overflows(std::string_view t) {
    // Relies on the text having passed is_decimal_literal: it is not empty, and whatever follows
    // the digits is a complete exponent.
    size_t i = (t[0] == '+' || t[0] == '-') ? 1 : 0;
    long magnitude = 0;  // decimal exponent of the first non-zero digit, before the exponent part
    bool seen_nonzero = false;
    long int_digits = 0;
    long leading_fraction_zeros = 0;
    for (; i < t.size() && is_digit(t[i]); ++i) {
        if (t[i] != '0') seen_nonzero = true;
        if (seen_nonzero) ++int_digits;
    }
    if (i < t.size() && t[i] == '.') {
        for (++i; i < t.size() && is_digit(t[i]); ++i) {
            if (!seen_nonzero && t[i] == '0') ++leading_fraction_zeros;
            if (t[i] != '0') seen_nonzero = true;
        }
    }
    // "123.4" has three integer digits and gives 2; "0.005" has two zeros after the point and
    // gives -3.
    magnitude = int_digits > 0 ? int_digits - 1 : -(leading_fraction_zeros + 1);
    long exponent = 0;
    if (i < t.size()) {  // exponent part
        ++i;
        bool negative = false;
        if (t[i] == '+' || t[i] == '-') negative = t[i++] == '-';
        for (; i < t.size(); ++i) {
            // Growth stops once the exponent reaches a million, so a long run of exponent digits
            // cannot overflow the long.
            if (exponent < 1000000) exponent = exponent * 10 + (t[i] - '0');
        }
        if (negative) exponent = -exponent;
    }
    // The sign is enough, because values out of a double's range lie far from 1: "1e400" gives
    // 400, "0.001e-400" gives -403.
    return magnitude + exponent > 0;
}

}  // namespace

bool is_yaml_null_word(std::string_view text) {
    return text == "~" || text == "null" || text == "Null" || text == "NULL";
}

std::optional<bool> parse_yaml_bool(std::string_view text) {
    if (text == "true" || text == "True" || text == "TRUE") return true;
    if (text == "false" || text == "False" || text == "FALSE") return false;
    return std::nullopt;
}

bool is_leading_zero_digits(std::string_view text) {
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
    if (text.size() < 2 || text[0] != '0') return false;
    for (size_t i = 1; i < text.size(); ++i) {
        if (!is_digit(text[i])) return false;
    }
    return true;
}

YamlScalar parse_yaml_int(std::string_view text) {
    if (text.empty()) return {};
    if (text[0] == '-') {
        std::string_view rest = text.substr(1);
        // The prefix comes after the sign, so "-0x1F" reads as -31. Once a prefix is seen there is
        // no fallback to decimal: "0x" without digits is Text.
        if (int radix = radix_of_prefix(rest)) {
            if (auto m = parse_magnitude(rest.substr(2), radix)) return negative_result(*m);
            return {};
        }
        // Without this check "-01" would pass the decimal parse as -1.
        if (is_leading_zero_digits(text)) return {};
        if (auto m = parse_magnitude(rest, 10)) return negative_result(*m);
        return {};
    }
    std::string_view unsigned_text = text[0] == '+' ? text.substr(1) : text;
    if (int radix = radix_of_prefix(unsigned_text)) {
        if (auto m = parse_magnitude(unsigned_text.substr(2), radix)) return unsigned_result(*m);
        return {};
    }
    if (is_leading_zero_digits(text)) return {};
    // A second sign, as in "+-5", fails here because it is no digit.
    if (auto m = parse_magnitude(unsigned_text, 10)) return unsigned_result(*m);
    return {};
}

YamlScalar parse_yaml_float(std::string_view text) {
    YamlScalar r;
    std::string_view unsigned_text = text;
    if (!text.empty() && text[0] == '+') {
        // std::from_chars takes no leading plus, so it is removed. A second sign has to be refused
        // here, or "+-1" would go on as a valid "-1".
        unsigned_text = text.substr(1);
        if (!unsigned_text.empty() && (unsigned_text[0] == '+' || unsigned_text[0] == '-')) return r;
    }
    // Only the positive infinity words are compared without the plus: "+.inf" matches, "+.nan"
    // does not.
    if (is_one_of(unsigned_text, kInfWords) || is_one_of(text, kNegInfWords) || is_one_of(text, kNanWords)) {
        r.form = YamlScalar::Form::NonFinite;
        return r;
    }
    // std::from_chars would also accept words such as "inf" and "nan"; this check keeps them text.
    if (!is_decimal_literal(unsigned_text)) return r;
    double value = 0.0;
    auto res = std::from_chars(unsigned_text.data(), unsigned_text.data() + unsigned_text.size(), value);
    // The same error code covers both too large and too small, and the value is left unset, so the
    // two are told apart here.
    if (res.ec == std::errc::result_out_of_range) {
        if (literal_overflows(unsigned_text)) return r;  // 1e400 stays text
        value = unsigned_text[0] == '-' ? -0.0 : 0.0;    // underflow reads as zero
    } else if (res.ec != std::errc() || res.ptr != unsigned_text.data() + unsigned_text.size()) {
        return r;
    }
    r.form = YamlScalar::Form::Float;
    r.float_value = value;
    return r;
}

YamlScalar resolve_plain_yaml_scalar(std::string_view text) {
    YamlScalar r;
    // Empty plain text is null, although is_yaml_null_word refuses it.
    if (text.empty()) {
        r.form = YamlScalar::Form::Null;
        return r;
    }
    // Most plain scalars are words; only these first characters can start a non-text form.
    switch (text[0]) {
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
        case '+':
        case '-':
        case '.':
            break;
        case '~':
        case 'n':
        case 'N':
            if (is_yaml_null_word(text)) r.form = YamlScalar::Form::Null;
            return r;
        case 't':
        case 'T':
        case 'f':
        case 'F':
            if (auto b = parse_yaml_bool(text)) {
                r.form = YamlScalar::Form::Bool;
                r.boolean = *b;
            }
            return r;
        default:
            return r;
    }
    // Integers go first because the float parser also accepts bare digits and would turn "12" into
    // 12.0.
    r = parse_yaml_int(text);
    if (r.form != YamlScalar::Form::Text) return r;
    // The integer parser has already refused "007"; without this line the float parser would
    // return 7.0. "00.5" is not all digits and still becomes 0.5.
    if (is_leading_zero_digits(text)) return r;
    // Decimal integers too large for 128 bits also arrive here and become floats.
    return parse_yaml_float(text);
}

}  // namespace velk::yaml
