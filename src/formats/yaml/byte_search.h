#pragma once
// The searches the block scanner makes within a line: for the first byte that is one of two, and
// for the end of a run of spaces. Sixteen bytes are compared at once where the processor can;
// the loads may run past the line's end, never past the end of the text that holds it.

#include <cstddef>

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

// The first place in [begin, end) that holds `a` or `b`, or `end`. `limit`, at or past `end`,
// is the end of the readable text.
inline size_t find_either(const char* p, size_t begin, size_t end, size_t limit, char a, char b) {
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(a);
    const __m128i second = _mm_set1_epi8(b);
    while (begin < end && limit - begin >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + begin));
        const auto found = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, first), _mm_cmpeq_epi8(bytes, second))));
        if (found != 0) {
            const size_t at = begin + static_cast<size_t>(__builtin_ctz(found));
            return at < end ? at : end;
        }
        begin += 16;
    }
    if (begin >= end) return end;
#else
    (void)limit;
#endif
    return find_either_bytewise(p, begin, end, a, b);
}

// Where the run of spaces from `begin` ends, at `end` at the latest; `limit` as above.
inline size_t skip_spaces(const char* p, size_t begin, size_t end, size_t limit) {
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(' ');
    while (begin < end && limit - begin >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + begin));
        const auto others = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, space))) & 0xFFFFu;
        if (others != 0) {
            const size_t at = begin + static_cast<size_t>(__builtin_ctz(others));
            return at < end ? at : end;
        }
        begin += 16;
    }
    if (begin >= end) return end;
#else
    (void)limit;
#endif
    return skip_spaces_bytewise(p, begin, end);
}

}  // namespace velk::yaml
