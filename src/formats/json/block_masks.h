#pragma once
// The bit arithmetic that turns one block's raw byte classes into its index entry; shared by
// every way of computing the classes, so all of them give the same index.

#include <cstdint>

#include "formats/json/block_index.h"

namespace velk::json {

// One bit per byte of a 64-byte block, bit i for byte i.
struct ByteClasses {
    uint64_t quote;
    uint64_t backslash;
    uint64_t white_space;    // space, tab, line feed, carriage return
    uint64_t punctuation;    // { } [ ] : ,
    uint64_t control;        // below 0x20
    uint64_t simple_escape;  // the bytes that may follow a backslash on their own: " \ / b f n r t
};

// Bytes preceded by an odd run of backslashes. A run that starts on an even bit and is odd ends
// on an odd bit; adding the run's first bit to the run carries to the bit just after it, so the
// sums pick those ends out for even and odd starts separately.
__attribute__((always_inline)) inline uint64_t escaped_bytes(uint64_t backslash, uint64_t& escapes_next) {
    constexpr uint64_t kEven = 0x5555555555555555ULL;
    const uint64_t carried = escapes_next;
    const uint64_t runs = backslash & ~carried;  // an escaped backslash starts no run
    const uint64_t starts = runs & ~(runs << 1);
    const uint64_t even_starts = starts & kEven;
    const uint64_t odd_starts = starts & ~kEven;
    const uint64_t after_even = runs + even_starts;
    uint64_t after_odd;
    escapes_next = __builtin_add_overflow(runs, odd_starts, &after_odd) ? 1 : 0;
    return carried | (after_even & ~runs & ~kEven) | (after_odd & ~runs & kEven);
}

// `PrefixXor` gives each bit the parity of the set bits at and below it.
template <class PrefixXor>
__attribute__((always_inline)) inline BlockIndex index_block(const ByteClasses& c, IndexCarry& carry,
                                                             PrefixXor prefix_xor) {
    uint64_t escaped = 0;
    if ((c.backslash | carry.escapes_next) != 0) escaped = escaped_bytes(c.backslash, carry.escapes_next);
    const uint64_t quotes = c.quote & ~escaped;
    // Inside a string: from its opening quote up to, not including, its closing quote.
    const uint64_t in_string = prefix_xor(quotes) ^ carry.in_string;
    carry.in_string = static_cast<uint64_t>(static_cast<int64_t>(in_string) >> 63);
    const uint64_t outside = ~in_string;
    const uint64_t word = outside & ~(c.white_space | c.punctuation | quotes);
    const uint64_t word_starts = word & ~((word << 1) | carry.word_continues);
    carry.word_continues = word >> 63;
    BlockIndex index;
    index.tokens = (c.punctuation & outside) | (quotes & in_string) | word_starts;
    // Outside strings every byte that is not white space belongs to a token, so the walk meets
    // what is wrong there itself.
    index.trouble = in_string & (c.control | (escaped & ~c.simple_escape));
    return index;
}

// What the nesting of a block needs: its quotes and backslashes for the strings, and its brackets
// and braces, '[' folded onto '{' and ']' onto '}'.
struct BracketClasses {
    uint64_t quote;
    uint64_t backslash;
    uint64_t opens;
    uint64_t closes;
};

// Adds one block's brackets to `counts`, every one and those outside strings, carrying the string
// and escape state along as `index_block` does; shared by every way of computing the classes.
template <class PrefixXor>
__attribute__((always_inline)) inline void count_block_brackets(const BracketClasses& c, IndexCarry& carry,
                                                                BracketCounts& counts, PrefixXor prefix_xor) {
    uint64_t escaped = 0;
    if ((c.backslash | carry.escapes_next) != 0) escaped = escaped_bytes(c.backslash, carry.escapes_next);
    const uint64_t in_string = prefix_xor(c.quote & ~escaped) ^ carry.in_string;
    carry.in_string = static_cast<uint64_t>(static_cast<int64_t>(in_string) >> 63);
    counts.opens += __builtin_popcountll(c.opens);
    counts.closes += __builtin_popcountll(c.closes);
    counts.opens_outside += __builtin_popcountll(c.opens & ~in_string);
    counts.closes_outside += __builtin_popcountll(c.closes & ~in_string);
}

// Parity by doubling shifts, for processors without a carry-less multiply.
__attribute__((always_inline)) inline uint64_t prefix_xor_by_shifts(uint64_t bits) {
    bits ^= bits << 1;
    bits ^= bits << 2;
    bits ^= bits << 4;
    bits ^= bits << 8;
    bits ^= bits << 16;
    bits ^= bits << 32;
    return bits;
}

}  // namespace velk::json
