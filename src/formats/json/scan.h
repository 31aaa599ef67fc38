#pragma once
// Byte-level scanning helpers of the JSON reader.

#include <cstdint>
#include <cstring>

#include "text/ascii.h"
#include "text/white_space.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velk::json {

// The first byte in [p, end) that is not JSON white space, or end. Indentation makes long runs:
// they are taken sixteen bytes at a time where the processor has 16-byte vectors (every x86-64
// has), and runs of spaces eight at a time elsewhere.
inline const char* find_non_white_space(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i line_feed = _mm_set1_epi8('\n');
    const __m128i carriage_return = _mm_set1_epi8('\r');
    const __m128i tab = _mm_set1_epi8('\t');
    while (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i white =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, space), _mm_cmpeq_epi8(bytes, line_feed)),
                         _mm_or_si128(_mm_cmpeq_epi8(bytes, carriage_return), _mm_cmpeq_epi8(bytes, tab)));
        const auto other = static_cast<unsigned>(~_mm_movemask_epi8(white)) & 0xFFFFu;
        if (other != 0) return p + __builtin_ctz(other);
        p += 16;
    }
#else
    constexpr uint64_t kSpaces = 0x2020202020202020ULL;
    while (end - p >= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        if (word != kSpaces) break;
        p += 8;
    }
#endif
    while (p < end && is_json_white_space(*p)) ++p;
    return p;
}

// The bytes a bare word or number may be followed by, as a table: a word ends at an unforeseeable
// one of them, which a chain of comparisons would branch on.
struct WordEnds {
    bool ends[256];
};

constexpr WordEnds word_ends() {
    WordEnds table{};
    for (char c : {' ', '\t', '\n', '\r', ',', ':', '[', ']', '{', '}', '"'})
        table.ends[static_cast<unsigned char>(c)] = true;
    return table;
}

inline constexpr WordEnds kWordEnds = word_ends();

inline bool ends_word(char c) { return kWordEnds.ends[static_cast<unsigned char>(c)]; }

// Bytes that end a run of plain string content: '"', '\\' and the controls below U+0020.
inline bool is_string_special(char c) {
    auto b = static_cast<unsigned char>(c);
    return b == '"' || b == '\\' || b < 0x20;
}

// The first string-special byte in [p, end), or end.
inline const char* find_string_special(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i last_control = _mm_set1_epi8(0x1F);
    while (end - p >= 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // A byte is at most 0x1F exactly when the unsigned minimum with 0x1F is the byte itself.
        __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(bytes, last_control), bytes);
        __m128i hits = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)), control);
        int mask = _mm_movemask_epi8(hits);
        if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#else
    constexpr uint64_t ones = 0x0101010101010101ULL;
    constexpr uint64_t highs = 0x8080808080808080ULL;
    while (end - p >= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        uint64_t quote = word ^ (ones * '"');
        uint64_t backslash = word ^ (ones * '\\');
        uint64_t hits =
            ((quote - ones) & ~quote) | ((backslash - ones) & ~backslash) | ((word - ones * 0x20) & ~word);
        hits &= highs;
        if (hits != 0) {
            // The lowest flagged byte is always a true hit; later ones may be borrow artefacts.
            for (int i = 0; i < 8; ++i) {
                if (is_string_special(p[i])) return p + i;
            }
        }
        p += 8;
    }
#endif
    while (p < end && !is_string_special(*p)) ++p;
    return p;
}

}  // namespace velk::json
