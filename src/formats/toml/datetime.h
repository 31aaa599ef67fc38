#pragma once
// TOML date-time literals: scanning them from the input and writing their normalised text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velk::toml {

struct TomlDateTime {
    enum class Offset : uint8_t { None, Utc, Minutes };

    bool has_date = false;
    bool has_time = false;
    bool has_seconds = false;
    bool has_fraction = false;
    Offset offset = Offset::None;
    uint16_t year = 0;
    uint8_t month = 0;
    uint8_t day = 0;
    uint8_t hour = 0;
    uint8_t minute = 0;
    uint8_t second = 0;
    uint32_t nanoseconds = 0;
    int16_t offset_minutes = 0;
};

// True when the bytes at `pos` start like a date (four digits and "-") or a time (two digits
// and ":"), so that the literal must be read as a date-time and not as a number.
bool starts_toml_datetime(std::string_view text, size_t pos);

// Scans a date-time literal starting at `pos`. On success stores it and moves `pos` past it;
// on failure returns false and leaves `pos` unchanged. Does not check what follows.
bool scan_toml_datetime(std::string_view text, size_t& pos, TomlDateTime& out);

// 1979-05-27T07:32:00.5Z form: "T" between date and time, seconds only when written or a
// fraction is present, the fraction without trailing zeros, "Z" or a signed +HH:MM offset.
void append_toml_datetime(std::string& out, const TomlDateTime& dt);

}  // namespace velk::toml
