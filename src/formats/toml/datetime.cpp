/*
 * Recognises date-time literals at a position in TOML text, scans them into a TomlDateTime and
 * writes such a value back as text. A cheap look at the first bytes tells a date or time from a
 * number; the scan then reads a date, a time and an offset in that order, passing one cursor and
 * one value from step to step. Both are local copies, handed to the caller after the last step
 * succeeds, so a failed step may leave them half filled. Writing is driven by the has_ flags and
 * the offset kind, not by field values.
 */
#include "formats/toml/datetime.h"

#include "text/ascii.h"

namespace velk::toml {

namespace {

// Reads exactly `count` digits at `pos`.
bool read_digits(std::string_view text, size_t pos, int count, int& value) {
    if (pos + static_cast<size_t>(count) > text.size()) return false;
    value = 0;
    for (int i = 0; i < count; ++i) {
        char c = text[pos + static_cast<size_t>(i)];
        if (!is_digit(c)) return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// 2024 and 2000 are leap years; 1900 is not, being divisible by 100 but not by 400.
bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// `month` must be 1 to 12, as it indexes the table unchecked.
int days_in_month(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && is_leap_year(year)) return 29;
    return days[month - 1];
}

bool scan_date(std::string_view text, size_t& pos, TomlDateTime& dt) {
    int year, month, day;
    if (!read_digits(text, pos, 4, year) || pos + 4 >= text.size() || text[pos + 4] != '-') return false;
    if (!read_digits(text, pos + 5, 2, month) || pos + 7 >= text.size() || text[pos + 7] != '-') return false;
    if (!read_digits(text, pos + 8, 2, day)) return false;
    // The month's range is tested first, so that days_in_month gets a valid index. 2023-02-29
    // fails here, 2024-02-29 passes.
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return false;
    dt.has_date = true;
    dt.year = static_cast<uint16_t>(year);
    dt.month = static_cast<uint8_t>(month);
    dt.day = static_cast<uint8_t>(day);
    pos += 10;
    return true;
}

bool scan_time(std::string_view text, size_t& pos, TomlDateTime& dt) {
    int hour, minute, second = 0;
    // Works on a copy, so `pos` stays put on failure even though `dt` may already have flags set.
    size_t p = pos;
    if (!read_digits(text, p, 2, hour) || p + 2 >= text.size() || text[p + 2] != ':') return false;
    if (!read_digits(text, p + 3, 2, minute)) return false;
    p += 5;
    if (hour > 23 || minute > 59) return false;
    // Seconds are optional: 07:32 leaves `has_seconds` false and `second` at 0.
    if (p < text.size() && text[p] == ':') {
        // A leap second (60) is allowed, as RFC 3339 allows it.
        if (!read_digits(text, p + 1, 2, second) || second > 60) return false;
        p += 3;
        dt.has_seconds = true;
        if (p < text.size() && text[p] == '.') {
            ++p;
            size_t start = p;
            uint32_t nanos = 0;
            while (p < text.size() && is_digit(text[p])) {
                // Digits beyond the ninth are truncated.
                if (p - start < 9) nanos = nanos * 10 + static_cast<uint32_t>(text[p] - '0');
                ++p;
            }
            if (p == start) return false;
            // Scales a short fraction to nanoseconds: ".5" gives 5 after one digit, and eight more
            // factors of ten make 500000000.
            for (size_t n = p - start; n < 9; ++n) nanos *= 10;
            dt.has_fraction = true;
            dt.nanoseconds = nanos;
        }
    }
    dt.has_time = true;
    dt.hour = static_cast<uint8_t>(hour);
    dt.minute = static_cast<uint8_t>(minute);
    dt.second = static_cast<uint8_t>(second);
    pos = p;
    return true;
}

bool scan_offset(std::string_view text, size_t& pos, TomlDateTime& dt) {
    // An absent offset is a success that leaves Offset::None and `pos` alone; failure is kept for
    // a sign without a valid HH:MM after it.
    if (pos >= text.size()) return true;
    char c = text[pos];
    if (c == 'Z' || c == 'z') {
        dt.offset = TomlDateTime::Offset::Utc;
        ++pos;
        return true;
    }
    if (c != '+' && c != '-') return true;
    int hours, minutes;
    if (!read_digits(text, pos + 1, 2, hours) || pos + 3 >= text.size() || text[pos + 3] != ':') return false;
    if (!read_digits(text, pos + 4, 2, minutes) || hours > 23 || minutes > 59) return false;
    // At most 23 * 60 + 59 = 1439, which fits int16_t with either sign; -05:30 is stored as -330.
    int total = hours * 60 + minutes;
    dt.offset = TomlDateTime::Offset::Minutes;
    dt.offset_minutes = static_cast<int16_t>(c == '-' ? -total : total);
    pos += 6;
    return true;
}

// `v` must be 0 to 99, or the characters are not digits.
void append_two(std::string& out, int v) {
    out += static_cast<char>('0' + v / 10);
    out += static_cast<char>('0' + v % 10);
}

}  // namespace

bool starts_toml_datetime(std::string_view text, size_t pos) {
    auto digit_at = [&](size_t i) { return pos + i < text.size() && is_digit(text[pos + i]); };
    if (!digit_at(0) || !digit_at(1)) return false;
    if (pos + 2 < text.size() && text[pos + 2] == ':') return true;
    return digit_at(2) && digit_at(3) && pos + 4 < text.size() && text[pos + 4] == '-';
}

bool scan_toml_datetime(std::string_view text, size_t& pos, TomlDateTime& out) {
    TomlDateTime dt;
    size_t p = pos;
    if (pos + 2 < text.size() && text[pos + 2] == ':') {
        if (!scan_time(text, p, dt)) return false;
    } else {
        if (!scan_date(text, p, dt)) return false;
        if (p < text.size()) {
            char sep = text[p];
            // "T" commits to a time, so a bad one fails the whole literal. A space does so only
            // before two digits and ":", since it may just as well precede a comment after a plain
            // date.
            bool time_follows = sep == 'T' || sep == 't' ||
                                (sep == ' ' && p + 3 < text.size() && is_digit(text[p + 1]) &&
                                 is_digit(text[p + 2]) && text[p + 3] == ':');
            if (time_follows) {
                ++p;
                if (!scan_time(text, p, dt)) return false;
                if (!scan_offset(text, p, dt)) return false;
            }
        }
    }
    out = dt;
    pos = p;
    return true;
}

void append_toml_datetime(std::string& out, const TomlDateTime& dt) {
    if (dt.has_date) {
        int y = dt.year;
        out += static_cast<char>('0' + y / 1000);
        out += static_cast<char>('0' + y / 100 % 10);
        append_two(out, y % 100);
        out += '-';
        append_two(out, dt.month);
        out += '-';
        append_two(out, dt.day);
        if (dt.has_time) out += 'T';
    }
    if (dt.has_time) {
        append_two(out, dt.hour);
        out += ':';
        append_two(out, dt.minute);
        if (dt.has_seconds || dt.has_fraction) {
            out += ':';
            append_two(out, dt.second);
        }
        if (dt.has_fraction) {
            out += '.';
            char digits[9];
            uint32_t n = dt.nanoseconds;
            // Fills all nine places from the right, so leading zeros survive: 5000000 gives
            // "005000000", trimmed below to "005". One digit is kept even when all are zero.
            for (int i = 8; i >= 0; --i) {
                digits[i] = static_cast<char>('0' + n % 10);
                n /= 10;
            }
            int len = 9;
            while (len > 1 && digits[len - 1] == '0') --len;
            out.append(digits, static_cast<size_t>(len));
        }
    }
    if (dt.offset == TomlDateTime::Offset::Utc) {
        out += 'Z';
    } else if (dt.offset == TomlDateTime::Offset::Minutes) {
        int m = dt.offset_minutes;
        out += m < 0 ? '-' : '+';
        // The sign is already written; dividing the magnitude keeps both parts non-negative, so
        // -330 becomes "-05:30".
        if (m < 0) m = -m;
        append_two(out, m / 60);
        out += ':';
        append_two(out, m % 60);
    }
}

}  // namespace velk::toml
