#pragma once
// The runs of bytes the TOML grammar reads most: bare keys and bare values, and the plain text
// of one-line basic strings. Sixteen bytes are classified at once where the processor can, since
// most keys and strings end within the first sixteen.

#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velk::toml {

// The classes of the bytes that bare keys and bare values are made of.
inline constexpr uint8_t kBareKeyByte = 1;  // ASCII letters, digits, "-" and "_"
inline constexpr uint8_t kWordByte = 2;     // those and "." and "+", which may continue a bare value

struct TomlByteClasses {
    uint8_t of[256] = {};
    constexpr TomlByteClasses() {
        for (int c = 'a'; c <= 'z'; ++c) of[c] = kBareKeyByte | kWordByte;
        for (int c = 'A'; c <= 'Z'; ++c) of[c] = kBareKeyByte | kWordByte;
        for (int c = '0'; c <= '9'; ++c) of[c] = kBareKeyByte | kWordByte;
        of[static_cast<int>('-')] = kBareKeyByte | kWordByte;
        of[static_cast<int>('_')] = kBareKeyByte | kWordByte;
        of[static_cast<int>('.')] = kWordByte;
        of[static_cast<int>('+')] = kWordByte;
        // The stops of a basic string's plain text, in bit 2: its quote, a reverse solidus and
        // the control characters other than tab.
        for (int c = 0; c < 0x20; ++c)
            if (c != '\t') of[c] |= 4;
        of[0x7F] |= 4;
        of[static_cast<int>('"')] |= 4;
        of[static_cast<int>('\\')] |= 4;
    }
};
inline constexpr TomlByteClasses kTomlByteClasses;
inline constexpr uint8_t kBasicStringStop = 4;

inline bool is_toml_byte(char c, uint8_t kind) {
    return (kTomlByteClasses.of[static_cast<unsigned char>(c)] & kind) != 0;
}
inline bool is_bare_key_char(char c) { return is_toml_byte(c, kBareKeyByte); }
inline bool is_word_char(char c) { return is_toml_byte(c, kWordByte); }

// The end of the run of bytes of `kind` (kBareKeyByte or kWordByte) that starts at `p`.
inline size_t toml_run_end(std::string_view text, size_t p, uint8_t kind) {
    const char* data = text.data();
    const size_t size = text.size();
#if defined(__SSE2__)
    const __m128i lower_a = _mm_set1_epi8('a');
    const __m128i letters = _mm_set1_epi8(25);
    const __m128i zero = _mm_set1_epi8('0');
    const __m128i digits = _mm_set1_epi8(9);
    const __m128i case_bit = _mm_set1_epi8(0x20);
    const __m128i dash = _mm_set1_epi8('-');
    const __m128i underscore = _mm_set1_epi8('_');
    const __m128i dot = _mm_set1_epi8(kind == kWordByte ? '.' : '-');
    const __m128i plus = _mm_set1_epi8(kind == kWordByte ? '+' : '-');
    while (p + 16 <= size) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p));
        // A byte is in [base, base + span] when its distance from base is its own unsigned
        // minimum with span; a letter of either case is one once its case bit is set.
        const __m128i letter_distance = _mm_sub_epi8(_mm_or_si128(bytes, case_bit), lower_a);
        const __m128i digit_distance = _mm_sub_epi8(bytes, zero);
        const __m128i in_class = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(letter_distance, letters), letter_distance),
                         _mm_cmpeq_epi8(_mm_min_epu8(digit_distance, digits), digit_distance)),
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, dash), _mm_cmpeq_epi8(bytes, underscore)),
                         _mm_or_si128(_mm_cmpeq_epi8(bytes, dot), _mm_cmpeq_epi8(bytes, plus))));
        const unsigned outside = ~static_cast<unsigned>(_mm_movemask_epi8(in_class)) & 0xFFFF;
        if (outside != 0) return p + static_cast<size_t>(__builtin_ctz(outside));
        p += 16;
    }
#endif
    while (p < size && is_toml_byte(data[p], kind)) ++p;
    return p;
}

// The first stop of a one-line basic string's plain text at or after `p` (see
// kBasicStringStop), or the text's end.
inline size_t toml_basic_run_end(std::string_view text, size_t p) {
    const char* data = text.data();
    const size_t size = text.size();
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i last_control = _mm_set1_epi8(0x1F);
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i del = _mm_set1_epi8(0x7F);
    while (p + 16 <= size) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p));
        // A control character is its own unsigned minimum with 0x1F; tab is allowed.
        const __m128i control = _mm_andnot_si128(_mm_cmpeq_epi8(bytes, tab),
                                                 _mm_cmpeq_epi8(_mm_min_epu8(bytes, last_control), bytes));
        const __m128i stops =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
                         _mm_or_si128(control, _mm_cmpeq_epi8(bytes, del)));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(stops));
        if (mask != 0) return p + static_cast<size_t>(__builtin_ctz(mask));
        p += 16;
    }
#endif
    while (p < size && !is_toml_byte(data[p], kBasicStringStop)) ++p;
    return p;
}

}  // namespace velk::toml
