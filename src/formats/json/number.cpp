#include "formats/json/number.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "formats/json/scan.h"

namespace velk::json {

namespace {

// Whether a literal that the float conversion reports out of range is too large, rather than too
// small: the decimal exponent of its leading non-zero digit. Out-of-range values lie beyond 1e308
// or below 1e-323, so the estimate's sign decides safely.
bool overflows(const char* p, const char* end) {
    if (p < end && *p == '-') ++p;
    int64_t leading_exponent = 0;
    bool found_nonzero = false;
    for (; p < end && is_digit(*p); ++p) {
        if (*p != '0') found_nonzero = true;
        if (found_nonzero) ++leading_exponent;
    }
    if (p < end && *p == '.') {
        for (++p; p < end && is_digit(*p); ++p) {
            if (found_nonzero) continue;
            if (*p != '0') {
                found_nonzero = true;
            } else {
                --leading_exponent;
            }
        }
    }
    int64_t exponent = 0;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negative_exponent = p < end && *p == '-';
        if (p < end && (*p == '+' || *p == '-')) ++p;
        for (; p < end && is_digit(*p); ++p) {
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (*p - '0');
        }
        if (negative_exponent) exponent = -exponent;
    }
    return found_nonzero && leading_exponent + exponent > 0;
}

std::optional<Number> float_from_literal(const NumberLiteral& literal) {
    double value = 0.0;
    auto [ptr, ec] = std::from_chars(literal.begin, literal.end, value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        if (overflows(literal.begin, literal.end)) return std::nullopt;
        value = literal.negative ? -0.0 : 0.0;
    } else if (ec != std::errc() || ptr != literal.end) {
        // The grammar was checked before; this cannot happen, but never build a wrong value silently.
        return std::nullopt;
    }
    return Number::from_float(value);
}

}  // namespace

std::optional<Number> number_from_literal(const NumberLiteral& literal) {
    if (!literal.has_fraction_or_exponent && literal.integer_fits) {
        if (!literal.negative) return Number::from_unsigned(literal.integer);
        constexpr uint64_t smallest_magnitude = uint64_t{1} << 63;
        if (literal.integer == 0) return Number::from_float(-0.0);
        if (literal.integer < smallest_magnitude) {
            return Number::from_signed(-static_cast<int64_t>(literal.integer));
        }
        if (literal.integer == smallest_magnitude)
            return Number::from_signed(std::numeric_limits<int64_t>::min());
    }
    return float_from_literal(literal);
}

bool has_nonzero_significand(const char* p, const char* end) {
    for (; p < end && *p != 'e' && *p != 'E'; ++p) {
        if (*p >= '1' && *p <= '9') return true;
    }
    return false;
}

}  // namespace velk::json
