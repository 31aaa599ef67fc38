#pragma once
// The searches the block scanner makes within a line: for its end or a character that needs a
// look of its own, for the first byte that is one of two, and for the end of a run of spaces. Sixteen bytes
// are compared at once where the processor can; the loads may run past the line's end, never past the end of
// the text that holds it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velk::yaml {

// Byte at a time: the path where there is no SSE2, and the tail of the text where sixteen bytes
// would run past its end.
inline size_t find_either_bytewise(const char* p, size_t begin, size_t end, char a, char b) {
    while (begin < end && p[begin] != a && p[begin] != b) ++begin;
    return begin;
}

inline size_t skip_spaces_bytewise(const char* p, size_t begin, size_t end) {
    while (begin < end && p[begin] == ' ') ++begin;
    return begin;
}

// Whether a byte needs a look of its own in a line: a control character, DEL or a byte outside
// ASCII.
inline bool is_unusual_byte(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u >= 0x7f;
}

inline size_t printable_ascii_end_bytewise(const char* p, size_t begin, size_t size) {
    while (begin < size && !is_unusual_byte(p[begin])) ++begin;
    return begin;
}

// Where the run of printable ASCII characters from `begin` ends: at the first unusual byte, or
// at `size`, the end of the text.
inline size_t printable_ascii_end(const char* p, size_t begin, size_t size) {
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i delete_byte = _mm_set1_epi8(0x7f);
    while (size - begin >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + begin));
        // Signed, the bytes outside ASCII are below the space too.
        const __m128i unusual =
            _mm_or_si128(_mm_cmplt_epi8(bytes, space), _mm_cmpeq_epi8(bytes, delete_byte));
        if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(unusual)))
            return begin + static_cast<size_t>(__builtin_ctz(mask));
        begin += 16;
    }
#else
    // Eight bytes at a time.
    constexpr uint64_t kOnes = 0x0101010101010101;
    constexpr uint64_t kHighs = 0x8080808080808080;
    while (size - begin >= 8) {
        uint64_t word;
        std::memcpy(&word, p + begin, 8);
        const uint64_t del = word ^ (kOnes * 0x7f);
        if ((((word - kOnes * 0x20) & ~word) | ((del - kOnes) & ~del) | word) & kHighs) break;
        begin += 8;
    }
#endif
    return printable_ascii_end_bytewise(p, begin, size);
}

#if defined(__SSE2__)
// The first place in [begin, end) whose byte `found` marks (16 bytes at a time, one bit a byte),
// or where fewer than sixteen readable bytes are left (`limit`, at or past `end`, is the end of
// the readable text), or `end`.
template <class Marks>
inline size_t first_marked(const char* p, size_t begin, size_t end, size_t limit, Marks found) {
    while (begin < end && limit - begin >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + begin));
        if (const unsigned marks = found(bytes)) {
            const size_t at = begin + static_cast<size_t>(__builtin_ctz(marks));
            return at < end ? at : end;
        }
        begin += 16;
    }
    return std::min(begin, end);
}
#endif

// The first place in [begin, end) that holds `a` or `b`, or `end`. `limit`, at or past `end`,
// is the end of the readable text.
inline size_t find_either(const char* p, size_t begin, size_t end, size_t limit, char a, char b) {
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(a);
    const __m128i second = _mm_set1_epi8(b);
    begin = first_marked(p, begin, end, limit, [&](__m128i bytes) {
        return static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, first), _mm_cmpeq_epi8(bytes, second))));
    });
#else
    (void)limit;
#endif
    return find_either_bytewise(p, begin, end, a, b);
}

// Where the run of spaces from `begin` ends, at `end` at the latest; `limit` as above.
inline size_t skip_spaces(const char* p, size_t begin, size_t end, size_t limit) {
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(' ');
    begin = first_marked(p, begin, end, limit, [&](__m128i bytes) {
        return ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, space))) & 0xFFFFu;
    });
#else
    (void)limit;
#endif
    return skip_spaces_bytewise(p, begin, end);
}

}  // namespace velk::yaml
