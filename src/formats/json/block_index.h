#pragma once
// The structural index of JSON text, 64 bytes at a time: for each block, where its tokens start
// (brackets, braces, colons and commas outside strings, the quote that opens each string, the
// first byte of each bare word or number) and where a string holds what the index alone cannot
// judge (a control character, an escape other than the one-character ones). Backslash runs are
// paired, so an escaped quote neither opens nor closes a string. The index is computed with the
// widest vectors the processor has, chosen when first needed.

#include <cstddef>
#include <cstdint>

namespace velk::json {

constexpr size_t kBlockBytes = 64;

struct BlockIndex {
    uint64_t tokens;
    uint64_t trouble;
};

// What one block hands to the next: the state at the end of the bytes classified so far.
struct IndexCarry {
    uint64_t in_string = 0;       // all ones when the last byte was inside a string
    uint64_t escapes_next = 0;    // 1 when an odd run of backslashes ended the block
    uint64_t word_continues = 0;  // 1 when the last byte was part of a bare word or number
};

// How the index is computed. `Bytewise` computes no index: the grammar reads byte by byte.
enum class ScanLevel : uint8_t { Bytewise, Portable, Sse2, Avx2, Avx512 };

// Fills out[0..blocks) from blocks * 64 readable bytes at `bytes`, carrying state along.
using IndexBlocks = void (*)(const char* bytes, size_t blocks, IndexCarry& carry, BlockIndex* out);

// The index function of a level that computes one, or null for `Bytewise` and for a level this
// build or processor cannot run.
IndexBlocks index_blocks_for(ScanLevel level);

// Brackets and braces over blocks: every one, and those outside strings.
struct BracketCounts {
    int64_t opens = 0;
    int64_t closes = 0;
    int64_t opens_outside = 0;
    int64_t closes_outside = 0;
};

// Adds the brackets of blocks * 64 readable bytes at `bytes` to `counts`, carrying the string and
// escape state along as the index does.
using CountBrackets = void (*)(const char* bytes, size_t blocks, IndexCarry& carry, BracketCounts& counts);

// The count of a level that computes an index (the portable one for `Bytewise`).
CountBrackets count_brackets_for(ScanLevel level);

// The level readers use: the best the processor runs, unless a test forced another.
ScanLevel active_scan_level();
// The best level this build runs on this processor.
ScanLevel best_scan_level();

// For tests only: makes every reader use `level` (one the processor runs) until reset.
void force_scan_level(ScanLevel level);
void reset_scan_level();

}  // namespace velk::json
