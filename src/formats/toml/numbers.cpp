/*
 * Turns one TOML number word into a Value or a failure description. A fast path takes short plain
 * decimals; the other words go through inf and nan, radix prefixes, floats and general decimals,
 * in that order. Integers are first checked as a digit run, then gathered into a 128-bit
 * magnitude, then matched against the ranges a Value may hold. Floats have each of their parts
 * checked the same way before the standard library converts them. The digit check must come before
 * any conversion, because the later steps assume valid digits and stray underscores are gone.
 */
#include "formats/toml/numbers.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "text/ascii.h"

namespace velk::toml {

namespace {

// A GNU extension (g++ and clang): wide enough for every TOML integer and its overflow check.
__extension__ typedef unsigned __int128 u128;

// Gives -1 for a character that is no digit of this radix: '8' is refused in radix 8, and 'f' is
// 15 in radix 16 but refused in radix 10.
int digit_value(char c, int radix) {
    int v = -1;
    if (c >= '0' && c <= '9')
        v = c - '0';
    else if (c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
    return v < radix ? v : -1;
}

std::string u128_text(u128 v) {
    // A 128-bit value has at most 39 decimal digits. They are produced last digit first and
    // reversed below; the do-while makes zero come out as "0".
    char buf[48];
    int n = 0;
    do {
        buf[n++] = static_cast<char>('0' + static_cast<int>(v % 10));
        v /= 10;
    } while (v != 0);
    std::string s;
    while (n > 0) s += buf[--n];
    return s;
}

// Checks digits with single underscores only between digits; empty runs fail.
// Returns an empty string when fine, else the description.
const char* check_digit_run(std::string_view digits, int radix, const char* invalid) {
    // Catches every missing part: a lone sign, "0x", the integer part of ".5", the fraction of
    // "1." and the exponent of "1e".
    if (digits.empty()) return invalid;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (digits[i] == '_') {
            // The bounds are tested before the neighbours are read. In "1__2" the first underscore
            // already fails, as its right neighbour is another one.
            bool between = i > 0 && i + 1 < digits.size() && digits[i - 1] != '_' && digits[i + 1] != '_';
            if (!between) return "`_` may only go between digits";
        } else if (digit_value(digits[i], radix) < 0) {
            return invalid;
        }
    }
    return nullptr;
}

// The magnitude of a digit run; `overflow` is set when it exceeds 128 bits.
u128 magnitude(std::string_view digits, int radix, bool& overflow) {
    // The run must have passed check_digit_run with the same radix: digit_value's -1 would turn
    // into a huge unsigned number here.
    u128 v = 0;
    const u128 limit = ~static_cast<u128>(0);
    for (char c : digits) {
        if (c == '_') continue;
        u128 d = static_cast<u128>(digit_value(c, radix));
        // Below 2^120 another digit of radix 16 or less cannot overflow; the exact check, with
        // its 128-bit division, is left to the few larger values.
        if (v > (limit >> 8) && v > (limit - d) / static_cast<u128>(radix)) {
            overflow = true;
            return 0;
        }
        v = v * static_cast<u128>(radix) + d;
    }
    return v;
}

bool make_integer(bool negative, u128 v, bool overflow, TomlIntegerRange range, Value& out,
                  std::string& description) {
    const u128 i64_max = static_cast<u128>(std::numeric_limits<int64_t>::max());
    const u128 u64_max = static_cast<u128>(std::numeric_limits<uint64_t>::max());
    const u128 i128_max = ~static_cast<u128>(0) >> 1;
    // Must come first: on overflow magnitude returns 0, which would otherwise pass as a valid
    // number.
    if (overflow) {
        description = "integer number overflowed: more than 128 bits";
        return false;
    }
    if (!negative) {
        if (v <= i64_max) {
            out = Value::number(Number::from_unsigned(static_cast<uint64_t>(v)));
            return true;
        }
        if (v <= u64_max) {
            if (range == TomlIntegerRange::UpToUnsigned64) {
                out = Value::number(Number::from_unsigned(0));
                return true;
            }
            description = "u64 value was too large";
            return false;
        }
        description = "invalid type: integer `" + u128_text(v) + "` as u128, expected any valid TOML value";
        return false;
    }
    if (v == 0) {
        out = Value::number(Number::from_unsigned(0));
        return true;
    }
    if (v <= i64_max + 1) {
        // Negates without leaving int64_t. For 2^63 the cast sees 2^63 - 1, which fits; its
        // negation less one is the minimum. Casting `v` itself and negating it would overflow.
        out = Value::number(Number::from_signed(-static_cast<int64_t>(v - 1) - 1));
        return true;
    }
    // Down to -2^127 the number can still be quoted in the message; below that only the overflow
    // is reported.
    if (v <= i128_max + 1) {
        description = "invalid type: integer `-" + u128_text(v) + "` as i128, expected any valid TOML value";
        return false;
    }
    description = "integer number overflowed: more than 128 bits";
    return false;
}

bool parse_float(std::string_view word, Value& out, std::string& description) {
    // word: [sign] int-part ( "." digits )? ( [eE] [sign] digits )?
    size_t i = 0;
    // `word` is never empty here, as the caller found a point or an exponent letter in it.
    if (word[i] == '+' || word[i] == '-') ++i;
    size_t int_start = i;
    while (i < word.size() && word[i] != '.' && word[i] != 'e' && word[i] != 'E') ++i;
    std::string_view int_part = word.substr(int_start, i - int_start);
    if (const char* bad = check_digit_run(int_part, 10, "invalid float")) {
        description = bad;
        return false;
    }
    // "0.5" passes; "00.5" and "0_1.5" fail.
    if (int_part.size() > 1 && int_part[0] == '0') {
        description = "unexpected leading zero";
        return false;
    }
    if (i < word.size() && word[i] == '.') {
        size_t frac_start = ++i;
        while (i < word.size() && word[i] != 'e' && word[i] != 'E') ++i;
        if (const char* bad = check_digit_run(word.substr(frac_start, i - frac_start), 10, "invalid float")) {
            description = bad;
            return false;
        }
    }
    // Only an exponent letter can be at `i` now, as the scans above stop at nothing else. A second
    // point, as in "1.2.3", has already failed inside the fraction's digit check.
    if (i < word.size()) {
        ++i;  // e or E
        if (i < word.size() && (word[i] == '+' || word[i] == '-')) ++i;
        if (const char* bad = check_digit_run(word.substr(i), 10, "invalid float")) {
            description = bad;
            return false;
        }
    }
    // The literal without underscores and without a leading "+", for the conversion.
    char small[128];
    std::string large;
    char* buf = small;
    // `>=` keeps a byte for the terminator: 127 characters still fit in `small`, 128 go to
    // `large`.
    if (word.size() >= sizeof small) {
        large.resize(word.size() + 1);
        buf = large.data();
    }
    size_t n = 0;
    // std::from_chars refuses a leading "+" but takes one in the exponent, so only the first is
    // dropped.
    for (size_t k = word[0] == '+' ? 1 : 0; k < word.size(); ++k) {
        if (word[k] != '_') buf[n++] = word[k];
    }
    buf[n] = '\0';
    double value = 0;
    // On a range error from_chars leaves `value` untouched and does not tell overflow from
    // underflow. strtod does: 1e400 gives infinity and fails below, 1e-400 gives zero and is
    // accepted. It needs the terminator written above.
    auto res = std::from_chars(buf, buf + n, value);
    if (res.ec == std::errc::result_out_of_range) {
        // Underflow reads as zero or a subnormal; only overflow is a failure.
        value = std::strtod(buf, nullptr);
    }
    if (std::isinf(value)) {
        description = "floating-point number overflowed";
        return false;
    }
    // `value` is finite here: infinity was refused above, and checked digits cannot spell nan.
    out = Value::number(*Number::from_float(value));
    return true;
}

}  // namespace

// `word` must not be empty, since its first character is read unchecked.
bool parse_toml_number(std::string_view word, TomlIntegerRange range, Value& out, std::string& description) {
    bool negative = false;
    size_t i = 0;
    if (word[0] == '+' || word[0] == '-') {
        negative = word[0] == '-';
        i = 1;
    }
    std::string_view rest = word.substr(i);
    // Decimal digits alone, at most 18 of them and no leading zero, the common case: a value of
    // any sign that fits 64 bits, with nothing else to check.
    if (!rest.empty() && rest.size() <= 18 && (rest.size() == 1 || rest[0] != '0')) {
        uint64_t v = 0;
        size_t k = 0;
        // Stops at the first character that is not a digit. For "1_000" `k` stays at 1, so `v` is
        // dropped and the word takes the general path below.
        for (; k < rest.size() && is_digit(rest[k]); ++k) v = v * 10 + static_cast<uint64_t>(rest[k] - '0');
        if (k == rest.size()) {
            out = Value::number(negative ? Number::from_signed(-static_cast<int64_t>(v))
                                         : Number::from_unsigned(v));
            return true;
        }
    }
    if (rest == "inf" || rest == "nan") {
        out = Value();  // nan and the infinities have no counterpart in the document model
        return true;
    }
    // Tested before the float check, because "e" is also a hexadecimal digit: 0x1e5 would
    // otherwise be taken for a float.
    if (rest.size() >= 2 && rest[0] == '0' &&
        (rest[1] == 'x' || rest[1] == 'o' || rest[1] == 'b' || rest[1] == 'X' || rest[1] == 'O' ||
         rest[1] == 'B')) {
        if (rest[1] == 'X' || rest[1] == 'O' || rest[1] == 'B') {
            description = "radix must be lowercase";
            return false;
        }
        // A "+" is refused as well as a "-": `i` is 1 after either sign.
        if (i != 0) {
            description = "integers with a radix cannot be signed";
            return false;
        }
        int radix = rest[1] == 'x' ? 16 : rest[1] == 'o' ? 8 : 2;
        // No leading zero check follows for these digits, so 0x00ff is read as 255.
        std::string_view digits = rest.substr(2);
        if (const char* bad = check_digit_run(digits, radix, "invalid integer number")) {
            description = bad;
            return false;
        }
        bool overflow = false;
        u128 v = magnitude(digits, radix, overflow);
        return make_integer(false, v, overflow, range, out, description);
    }
    bool is_float = rest.find_first_of(".eE") != std::string_view::npos;
    if (is_float) return parse_float(word, out, description);
    if (const char* bad = check_digit_run(rest, 10, "invalid integer number")) {
        description = bad;
        return false;
    }
    // Looks at the text, not the value, so "0_1" fails too. Coming after the digit check, it
    // leaves "0a" to be reported as an invalid number.
    if (rest.size() > 1 && rest[0] == '0') {
        description = "unexpected leading zero";
        return false;
    }
    bool overflow = false;
    u128 v = magnitude(rest, 10, overflow);
    return make_integer(negative, v, overflow, range, out, description);
}

}  // namespace velk::toml
