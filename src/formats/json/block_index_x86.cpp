/*
 * Vector versions of the block index for x86-64, at 16, 32 and 64 bytes a step, and of the bracket
 * count at 32. Each loop compares a block's bytes against the classes JSON needs, gathers the
 * results into 64-bit masks with bit i for byte i, and passes them with the carry to the shared
 * block functions. The functions at the end hand out a loop only if the processor has the
 * instructions it was built with, and null otherwise. Callers must go through them, since the
 * wider loops are compiled for instructions the rest of the program does not assume.
 */
#include "formats/json/block_index_x86.h"

#if defined(__x86_64__) && defined(__SSE2__)
#include <immintrin.h>

#include "formats/json/block_masks.h"
#endif

namespace velk::json {

#if defined(__x86_64__) && defined(__SSE2__)

namespace {

// The byte classes of 16 bytes, as 16-bit masks.
struct Classes16 {
    unsigned quote, backslash, white_space, punctuation, control, simple_escape;
};

// A comparison leaves 0xFF or 0x00 in each byte, and movemask collects the top bits, so bit i
// tells whether byte i matched.
unsigned mask16(__m128i m) { return static_cast<unsigned>(_mm_movemask_epi8(m)); }

__m128i equal16(__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); }

// With want_escapes false, simple_escape stays zero and saves six comparisons. The mask therefore
// means something only in a block where a character can be escaped.
Classes16 classify16(__m128i v, bool want_escapes) {
    Classes16 c{};
    c.quote = mask16(equal16(v, '"'));
    c.backslash = mask16(equal16(v, '\\'));
    // SSE2 has no unsigned comparison of bytes, and a signed one would count 0x80 and above as
    // small. The minimum with 0x1F equals the byte only up to 0x1F: 0x0A stays 0x0A and matches,
    // while 0x41 becomes 0x1F and does not.
    c.control = mask16(_mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v));
    c.white_space = mask16(_mm_or_si128(_mm_or_si128(equal16(v, ' '), equal16(v, '\n')),
                                        _mm_or_si128(equal16(v, '\r'), equal16(v, '\t'))));
    // Setting bit 5 maps '[' onto '{' and ']' onto '}', and no other byte onto either.
    const __m128i folded = _mm_or_si128(v, _mm_set1_epi8(0x20));
    c.punctuation = mask16(_mm_or_si128(_mm_or_si128(equal16(folded, '{'), equal16(folded, '}')),
                                        _mm_or_si128(equal16(v, ':'), equal16(v, ','))));
    if (want_escapes) {
        const __m128i letters = _mm_or_si128(_mm_or_si128(equal16(v, 'b'), equal16(v, 'f')),
                                             _mm_or_si128(equal16(v, 'n'), equal16(v, 'r')));
        c.simple_escape = c.quote | c.backslash |
                          mask16(_mm_or_si128(_mm_or_si128(letters, equal16(v, 't')), equal16(v, '/')));
    }
    return c;
}

void index_blocks_sse2(const char* bytes, size_t blocks, IndexCarry& carry, BlockIndex* out) {
    for (size_t b = 0; b < blocks; ++b, bytes += kBlockBytes) {
        ByteClasses c{};
        Classes16 parts[4];
        // Decided for the whole block before any part is classified, because a backslash in byte
        // 15 escapes byte 16, which is in the next part. A run left open by the previous block
        // counts too, as it escapes byte 0 here.
        bool escapes = carry.escapes_next != 0;
        for (int i = 0; i < 4; ++i) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * i));
            escapes = escapes || _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))) != 0;
        }
        for (int i = 0; i < 4; ++i) {
            parts[i] = classify16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * i)), escapes);
            const int shift = 16 * i;
            // Widened before the shift: the parts go to bits 0, 16, 32 and 48, and the last two
            // would not fit a 32-bit value.
            c.quote |= uint64_t{parts[i].quote} << shift;
            c.backslash |= uint64_t{parts[i].backslash} << shift;
            c.white_space |= uint64_t{parts[i].white_space} << shift;
            c.punctuation |= uint64_t{parts[i].punctuation} << shift;
            c.control |= uint64_t{parts[i].control} << shift;
            c.simple_escape |= uint64_t{parts[i].simple_escape} << shift;
        }
        // Carry-less multiplication is not part of SSE2, so the string mask is worked out with
        // shifts here.
        out[b] = index_block(c, carry, prefix_xor_by_shifts);
    }
}

// The byte classes of 32 bytes, as 32-bit masks.
struct Classes32 {
    uint32_t quote, backslash, white_space, punctuation, control, simple_escape;
};

// The target attribute allows AVX2 instructions in this function alone, whatever the build's
// baseline. Helpers called from the AVX2 loops carry it as well, so that they can use the
// intrinsics and be inlined.
__attribute__((target("avx2"))) inline uint32_t mask32(__m256i m) {
    return static_cast<uint32_t>(_mm256_movemask_epi8(m));
}

__attribute__((target("avx2"))) inline uint32_t equal32(__m256i v, char c) {
    return mask32(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(c)));
}

// Keeps the result as a vector, so that several comparisons can be joined first and turned into a
// mask once.
__attribute__((target("avx2"))) inline __m256i equal_bytes32(__m256i v, char c) {
    return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(c));
}

// White space and punctuation by two table lookups, on each byte's low and high nibble: a bit
// set in both entries marks the byte. Bits 0 and 1 are white space (tab, line feed and carriage
// return; space), bits 2 to 4 punctuation (','; ':'; '[', ']', '{' and '}').
__attribute__((target("avx2"))) inline __m256i nibble_table(const char (&entries)[16]) {
    // The 32-byte shuffle looks up each 16-byte lane in its own half of the table, so both halves
    // must hold the same entries.
    const __m128i half = _mm_loadu_si128(reinterpret_cast<const __m128i*>(entries));
    return _mm256_broadcastsi128_si256(half);
}

// For ':' (0x3A), entry 10 here is 0x09 and entry 3 of the high table is 0x08; they share bit 3,
// so the byte is punctuation. For '*' (0x2A) the entries are 0x09 and 0x06, which share nothing,
// so it is in no class. A new character needs a bit whose low and high nibbles do not combine into
// an unwanted byte.
constexpr char kByLowNibble[16] = {0x02, 0,    0,           0,    0,    0,           0, 0,
                                   0,    0x01, 0x01 | 0x08, 0x10, 0x04, 0x01 | 0x10, 0, 0};
// Entries 8 to 15 are zero, which keeps every byte of a multi-byte UTF-8 character out of both
// classes.
constexpr char kByHighNibble[16] = {0x01, 0, 0x02 | 0x04, 0x08, 0, 0x10, 0, 0x10, 0, 0, 0, 0, 0, 0, 0, 0};

__attribute__((target("avx2"))) inline Classes32 classify32(__m256i v, bool want_escapes) {
    Classes32 c{};
    c.quote = equal32(v, '"');
    c.backslash = equal32(v, '\\');
    c.control = mask32(_mm256_cmpeq_epi8(_mm256_min_epu8(v, _mm256_set1_epi8(0x1F)), v));
    const __m256i low = _mm256_and_si256(v, _mm256_set1_epi8(0x0F));
    // There is no shift for single bytes. The 16-bit one pulls bits of the neighbouring byte into
    // the upper half of each odd-even pair's lower byte, and the mask removes them.
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi8(0x0F));
    const __m256i classes = _mm256_and_si256(_mm256_shuffle_epi8(nibble_table(kByLowNibble), low),
                                             _mm256_shuffle_epi8(nibble_table(kByHighNibble), high));
    const __m256i zero = _mm256_setzero_si256();
    // Comparing with zero finds the bytes outside the class, hence the complement. It is taken on
    // exactly 32 bits, so no stray bits are set above them. 0x03 covers bits 0 and 1, and 0x1C
    // below covers bits 2 to 4.
    c.white_space = ~mask32(_mm256_cmpeq_epi8(_mm256_and_si256(classes, _mm256_set1_epi8(0x03)), zero));
    c.punctuation = ~mask32(_mm256_cmpeq_epi8(_mm256_and_si256(classes, _mm256_set1_epi8(0x1C)), zero));
    if (want_escapes) {
        const __m256i letters =
            _mm256_or_si256(_mm256_or_si256(equal_bytes32(v, 'b'), equal_bytes32(v, 'f')),
                            _mm256_or_si256(equal_bytes32(v, 'n'), equal_bytes32(v, 'r')));
        c.simple_escape =
            c.quote | c.backslash |
            mask32(_mm256_or_si256(_mm256_or_si256(letters, equal_bytes32(v, 't')), equal_bytes32(v, '/')));
    }
    return c;
}

// Turns quote bits into a mask of string contents. Quotes at bytes 1 and 4 (binary 10010) give
// 01110: set from the opening quote up to, but not including, the closing one. Only the low 64
// bits of the product are kept.
__attribute__((target("avx2,pclmul"))) inline uint64_t prefix_xor_clmul(uint64_t bits) {
    // Multiplying by all ones without carries leaves in each bit the parity of the bits below.
    const __m128i product = _mm_clmulepi64_si128(_mm_set_epi64x(0, static_cast<int64_t>(bits)),
                                                 _mm_set1_epi8(static_cast<char>(0xFF)), 0);
    return static_cast<uint64_t>(_mm_cvtsi128_si64(product));
}

__attribute__((target("avx2,pclmul"))) void index_blocks_avx2(const char* bytes, size_t blocks,
                                                              IndexCarry& carry, BlockIndex* out) {
    for (size_t b = 0; b < blocks; ++b, bytes += kBlockBytes) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 32));
        const __m256i slash = _mm256_set1_epi8('\\');
        // Asked of all 64 bytes at once, since a backslash in byte 31 escapes byte 32 in the other
        // half. testz against all ones is true when no byte matched.
        const bool escapes =
            carry.escapes_next != 0 || !_mm256_testz_si256(_mm256_or_si256(_mm256_cmpeq_epi8(low, slash),
                                                                           _mm256_cmpeq_epi8(high, slash)),
                                                           _mm256_set1_epi8(static_cast<char>(0xFF)));
        const Classes32 l = classify32(low, escapes);
        const Classes32 h = classify32(high, escapes);
        // Bytes 0 to 31 take the low bits. The upper half is widened before it is shifted by 32,
        // which a 32-bit value does not allow.
        const auto join = [](uint32_t lo, uint32_t hi) { return uint64_t{lo} | (uint64_t{hi} << 32); };
        // Filled by position, so the order here must follow the order of the members of
        // ByteClasses.
        const ByteClasses c{join(l.quote, h.quote),
                            join(l.backslash, h.backslash),
                            join(l.white_space, h.white_space),
                            join(l.punctuation, h.punctuation),
                            join(l.control, h.control),
                            join(l.simple_escape, h.simple_escape)};
        out[b] = index_block(c, carry, prefix_xor_clmul);
    }
}

// Only what the nesting needs: quotes and backslashes for the strings, brackets folded onto braces.
__attribute__((target("avx2,pclmul,popcnt"))) void count_brackets_avx2(const char* bytes, size_t blocks,
                                                                       IndexCarry& carry,
                                                                       BracketCounts& counts) {
    const __m256i case_bit = _mm256_set1_epi8(0x20);
    for (size_t b = 0; b < blocks; ++b, bytes += kBlockBytes) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 32));
        const auto join = [](uint32_t lo, uint32_t hi) { return uint64_t{lo} | (uint64_t{hi} << 32); };
        const __m256i folded_low = _mm256_or_si256(low, case_bit);
        const __m256i folded_high = _mm256_or_si256(high, case_bit);
        // Quotes and backslashes are compared before folding: setting bit 5 would turn the control
        // byte 0x02 into a quote (0x22) and a backslash (0x5C) into '|' (0x7C).
        const BracketClasses c{join(equal32(low, '"'), equal32(high, '"')),
                               join(equal32(low, '\\'), equal32(high, '\\')),
                               join(equal32(folded_low, '{'), equal32(folded_high, '{')),
                               join(equal32(folded_low, '}'), equal32(folded_high, '}'))};
        count_block_brackets(c, carry, counts, prefix_xor_clmul);
    }
}

// With 64-byte vectors each comparison gives a whole block's mask at once: no masks of halves to
// join, and the same nibble tables as the 32-byte code.
#define VELK_AVX512 __attribute__((target("avx512f,avx512bw,pclmul")))

VELK_AVX512 inline uint64_t equal64(__m512i v, char c) {
    return _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(c));
}

// A nibble table in each of the four 16-byte lanes, as the 64-byte byte shuffle looks it up.
struct NibbleTable64 {
    char entries[64];
};

// Runs at compile time and repeats the 16 entries four times, so entry 17 is entry 1 again.
constexpr NibbleTable64 in_every_lane(const char (&entries)[16]) {
    NibbleTable64 table{};
    for (int i = 0; i < 64; ++i) table.entries[i] = entries[i % 16];
    return table;
}

constexpr NibbleTable64 kByLowNibble64 = in_every_lane(kByLowNibble);
constexpr NibbleTable64 kByHighNibble64 = in_every_lane(kByHighNibble);

// The same product as prefix_xor_clmul, compiled for the instruction set of the 64-byte loop.
VELK_AVX512 inline uint64_t prefix_xor_clmul512(uint64_t bits) {
    const __m128i product = _mm_clmulepi64_si128(_mm_set_epi64x(0, static_cast<int64_t>(bits)),
                                                 _mm_set1_epi8(static_cast<char>(0xFF)), 0);
    return static_cast<uint64_t>(_mm_cvtsi128_si64(product));
}

VELK_AVX512 void index_blocks_avx512(const char* bytes, size_t blocks, IndexCarry& carry, BlockIndex* out) {
    const __m512i by_low = _mm512_loadu_si512(kByLowNibble64.entries);
    const __m512i by_high = _mm512_loadu_si512(kByHighNibble64.entries);
    const __m512i low_nibble = _mm512_set1_epi8(0x0F);
    for (size_t b = 0; b < blocks; ++b, bytes += kBlockBytes) {
        const __m512i v = _mm512_loadu_si512(bytes);
        ByteClasses c{};
        c.quote = equal64(v, '"');
        c.backslash = equal64(v, '\\');
        // AVX-512BW compares unsigned bytes directly, so the detour through a minimum is not
        // needed.
        c.control = _mm512_cmple_epu8_mask(v, _mm512_set1_epi8(0x1F));
        const __m512i low = _mm512_and_si512(v, low_nibble);
        const __m512i high = _mm512_and_si512(_mm512_srli_epi16(v, 4), low_nibble);
        const __m512i classes =
            _mm512_and_si512(_mm512_shuffle_epi8(by_low, low), _mm512_shuffle_epi8(by_high, high));
        // Sets a bit where the AND is not zero, so unlike the 32-byte code this needs no
        // complement.
        c.white_space = _mm512_test_epi8_mask(classes, _mm512_set1_epi8(0x03));
        c.punctuation = _mm512_test_epi8_mask(classes, _mm512_set1_epi8(0x1C));
        // The backslash mask already covers the whole block, so it serves as the test here
        // together with the run carried in.
        if ((c.backslash | carry.escapes_next) != 0) {
            c.simple_escape = c.quote | c.backslash | equal64(v, 'b') | equal64(v, 'f') | equal64(v, 'n') |
                              equal64(v, 'r') | equal64(v, 't') | equal64(v, '/');
        }
        out[b] = index_block(c, carry, prefix_xor_clmul512);
    }
}

#undef VELK_AVX512

}  // namespace

// Needs no check at run time: this branch is built only where the compiler already assumes SSE2.
IndexBlocks x86_index_blocks_sse2() { return index_blocks_sse2; }

// Every feature in the loop's target attribute is checked, as running an instruction the processor
// lacks would stop the program. The answer is kept in a static, so the check is made once.
IndexBlocks x86_index_blocks_avx512() {
    static const bool runs = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                             __builtin_cpu_supports("pclmul");
    return runs ? index_blocks_avx512 : nullptr;
}

IndexBlocks x86_index_blocks_avx2() {
    static const bool runs = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("pclmul");
    return runs ? index_blocks_avx2 : nullptr;
}

CountBrackets x86_count_brackets_avx2() {
    // A loop from x86_index_blocks_avx2 already means AVX2 and PCLMUL are present, which leaves
    // only POPCNT to check.
    static const bool runs = x86_index_blocks_avx2() != nullptr && __builtin_cpu_supports("popcnt");
    return runs ? count_brackets_avx2 : nullptr;
}

#else

// Builds for other targets offer no vector code. With null from all of these, best_scan_level
// settles on Portable and count_brackets_for on the portable count.
IndexBlocks x86_index_blocks_sse2() { return nullptr; }
IndexBlocks x86_index_blocks_avx2() { return nullptr; }
IndexBlocks x86_index_blocks_avx512() { return nullptr; }
CountBrackets x86_count_brackets_avx2() { return nullptr; }

#endif

}  // namespace velk::json
