#pragma once
// Where the elements of an array lie within a stretch of its text cut at any byte, found from the
// structural index alone, for threads that each read a stretch of the same array. What these
// tell is a guess until a reader of the whole walk confirms it: a stretch that starts inside a
// string, or text that is not JSON, can make them wrong.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace velk::json {

// How a stretch changes the nesting, for both states it may start in.
struct StretchNesting {
    // Brackets opened less those closed, outside strings, when the stretch starts outside one.
    int64_t from_outside = 0;
    // The same when it starts inside a string.
    int64_t from_inside = 0;
    // Whether it holds an odd count of unescaped quotes: its end is then in the other state.
    bool flips = false;
};

// The nesting change of [begin, end); `escaped_first` when its first byte is escaped (an odd run
// of backslashes ends just before it).
StretchNesting stretch_nesting(const char* begin, const char* end, bool escaped_first);

// The first separator between elements within [begin, end) of an array whose elements start at
// nesting 0, the stretch starting at `nesting` (in a string when `in_string`).
struct Separator {
    const char* at = nullptr;  // null when the stretch holds none
    bool closes = false;       // the array's ']' came first
};
Separator first_separator(const char* begin, const char* end, bool in_string, bool escaped_first,
                          int64_t nesting);

// The ']' that closes an array within [begin, end), which starts outside any string at nesting 0
// (at an element); null when the stretch does not hold it.
const char* array_close(const char* begin, const char* end);

// Whether the byte at `at` is escaped: preceded by an odd run of backslashes. Absent when the
// run reaches back to `begin`, so that what stands before it would tell.
std::optional<bool> escaped_at(const char* begin, const char* at);

}  // namespace velk::json
