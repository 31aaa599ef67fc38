#include "formats/json/element_bounds.h"

#include <cstring>

#include "formats/json/block_index.h"

namespace velk::json {

namespace {

// Hands [begin, end) to `blocks(bytes, count, at)` in whole blocks, the last bytes in a block of
// their own padded with white space, which holds no token, no bracket and no quote; `at` is where
// the block's bytes stand in the stretch. `blocks` returns false to stop.
template <class Blocks>
void by_blocks(const char* begin, const char* end, Blocks&& blocks) {
    const auto whole = static_cast<size_t>(end - begin) / kBlockBytes;
    if (whole != 0 && !blocks(begin, whole, begin)) return;
    const char* tail = begin + whole * kBlockBytes;
    if (tail == end) return;
    char padded[kBlockBytes];
    std::memset(padded, ' ', sizeof padded);
    std::memcpy(padded, tail, static_cast<size_t>(end - tail));
    blocks(padded, 1, tail);
}

}  // namespace

StretchNesting stretch_nesting(const char* begin, const char* end, bool escaped_first) {
    const CountBrackets count = count_brackets_for(active_scan_level());
    IndexCarry carry;
    carry.escapes_next = escaped_first ? 1 : 0;
    BracketCounts counts;
    by_blocks(begin, end, [&](const char* bytes, size_t blocks, const char*) {
        count(bytes, blocks, carry, counts);
        return true;
    });
    StretchNesting nesting;
    nesting.from_outside = counts.opens_outside - counts.closes_outside;
    // Starting inside a string turns every byte's state over: the brackets counted are the others.
    nesting.from_inside = (counts.opens - counts.opens_outside) - (counts.closes - counts.closes_outside);
    nesting.flips = carry.in_string != 0;
    return nesting;
}

namespace {

// The first ',' at nesting 0 (unless `commas_end` is false) or the ']' that takes it below 0,
// from the tokens of the index and the bytes they stand at.
Separator find_at_nesting_zero(const char* begin, const char* end, bool in_string, bool escaped_first,
                               int64_t nesting, bool commas_end) {
    const IndexBlocks level_index = index_blocks_for(active_scan_level());
    const IndexBlocks index_blocks =
        level_index != nullptr ? level_index : index_blocks_for(ScanLevel::Portable);
    IndexCarry carry;
    carry.in_string = in_string ? ~uint64_t{0} : 0;
    carry.escapes_next = escaped_first ? 1 : 0;
    Separator found;
    by_blocks(begin, end, [&](const char* bytes, size_t blocks, const char* at) {
        for (size_t b = 0; b < blocks; ++b, bytes += kBlockBytes, at += kBlockBytes) {
            BlockIndex index;
            index_blocks(bytes, 1, carry, &index);
            for (uint64_t tokens = index.tokens; tokens != 0; tokens &= tokens - 1) {
                const auto i = static_cast<unsigned>(__builtin_ctzll(tokens));
                // '[' and '{' differ in one bit, as do ']' and '}'.
                const auto folded = static_cast<unsigned char>(bytes[i] | 0x20);
                if (folded == '{') {
                    ++nesting;
                } else if (folded == '}') {
                    if (nesting == 0) {
                        found = {at + i, true};
                        return false;
                    }
                    --nesting;
                } else if (bytes[i] == ',' && commas_end && nesting == 0) {
                    found = {at + i, false};
                    return false;
                }
            }
        }
        return true;
    });
    // A padded block's tokens lie before the end: any found is within the stretch.
    return found;
}

}  // namespace

Separator first_separator(const char* begin, const char* end, bool in_string, bool escaped_first,
                          int64_t nesting) {
    return find_at_nesting_zero(begin, end, in_string, escaped_first, nesting, true);
}

const char* array_close(const char* begin, const char* end) {
    return find_at_nesting_zero(begin, end, false, false, 0, false).at;
}

std::optional<bool> escaped_at(const char* begin, const char* at) {
    const char* p = at;
    while (p > begin && p[-1] == '\\') --p;
    if (p == begin && at != begin) return std::nullopt;
    return ((at - p) & 1) != 0;
}

}  // namespace velk::json
