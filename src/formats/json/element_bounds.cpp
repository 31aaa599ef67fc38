#include "formats/json/element_bounds.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "formats/json/block_index.h"

namespace velk::json {

namespace {

// Brackets, braces and commas of one block, one bit per byte.
struct BlockBrackets {
    uint64_t opens = 0;
    uint64_t closes = 0;
    uint64_t commas = 0;
};

BlockBrackets block_brackets(const char* bytes) {
    BlockBrackets b;
#if defined(__SSE2__)
    const __m128i case_bit = _mm_set1_epi8(0x20);
    const __m128i open = _mm_set1_epi8('{');
    const __m128i close = _mm_set1_epi8('}');
    const __m128i comma = _mm_set1_epi8(',');
    for (unsigned i = 0; i < kBlockBytes; i += 16) {
        const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        // '[' and '{' differ in one bit, as do ']' and '}'.
        const __m128i folded = _mm_or_si128(raw, case_bit);
        b.opens |=
            static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(folded, open))))
            << i;
        b.closes |=
            static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(folded, close))))
            << i;
        b.commas |=
            static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(raw, comma)))) << i;
    }
#else
    for (unsigned i = 0; i < kBlockBytes; ++i) {
        const auto folded = static_cast<unsigned char>(bytes[i] | 0x20);
        const uint64_t bit = uint64_t{1} << i;
        b.opens |= folded == '{' ? bit : 0;
        b.closes |= folded == '}' ? bit : 0;
        b.commas |= bytes[i] == ',' ? bit : 0;
    }
#endif
    return b;
}

// Walks the stretch a block at a time with its index; the last block is padded with white space,
// which holds no token. `visit(index, brackets)` returns false to stop.
template <class Visit>
void walk_blocks(const char* begin, const char* end, IndexCarry& carry, Visit&& visit) {
    const IndexBlocks level_index = index_blocks_for(active_scan_level());
    const IndexBlocks index_blocks =
        level_index != nullptr ? level_index : index_blocks_for(ScanLevel::Portable);
    const char* p = begin;
    char padded[kBlockBytes];
    while (p < end) {
        const char* block = p;
        if (static_cast<size_t>(end - p) < kBlockBytes) {
            std::memset(padded, ' ', sizeof padded);
            std::memcpy(padded, p, static_cast<size_t>(end - p));
            block = padded;
        }
        BlockIndex index;
        index_blocks(block, 1, carry, &index);
        if (!visit(index, block_brackets(block), p)) return;
        p += kBlockBytes;
    }
}

}  // namespace

StretchNesting stretch_nesting(const char* begin, const char* end, bool escaped_first) {
    const CountBrackets count = count_brackets_for(active_scan_level());
    IndexCarry carry;
    carry.escapes_next = escaped_first ? 1 : 0;
    BracketCounts counts;
    const auto whole = static_cast<size_t>(end - begin) / kBlockBytes;
    count(begin, whole, carry, counts);
    if (begin + whole * kBlockBytes != end) {
        // The last bytes padded with white space, which holds no bracket and no quote.
        char padded[kBlockBytes];
        std::memset(padded, ' ', sizeof padded);
        std::memcpy(padded, begin + whole * kBlockBytes, static_cast<size_t>(end - begin) % kBlockBytes);
        count(padded, 1, carry, counts);
    }
    StretchNesting nesting;
    nesting.from_outside = counts.opens_outside - counts.closes_outside;
    // Starting inside a string turns every byte's state over: the brackets counted are the others.
    nesting.from_inside = (counts.opens - counts.opens_outside) - (counts.closes - counts.closes_outside);
    nesting.flips = carry.in_string != 0;
    return nesting;
}

namespace {

// The first ',' at nesting 0 (unless `commas_end` is false) or the ']' that takes it below 0.
Separator find_at_nesting_zero(const char* begin, const char* end, bool in_string, bool escaped_first,
                               int64_t nesting, bool commas_end) {
    IndexCarry carry;
    carry.in_string = in_string ? ~uint64_t{0} : 0;
    carry.escapes_next = escaped_first ? 1 : 0;
    Separator found;
    walk_blocks(begin, end, carry, [&](const BlockIndex& index, const BlockBrackets& b, const char* at) {
        const uint64_t opens = b.opens & index.tokens;
        const uint64_t closes = b.closes & index.tokens;
        // Deep inside an element a block without a close cannot bring the nesting back to 0.
        if (nesting > 0 && closes == 0) {
            nesting += __builtin_popcountll(opens);
            return true;
        }
        uint64_t marks = opens | closes | (commas_end ? b.commas & index.tokens : 0);
        while (marks != 0) {
            const unsigned i = static_cast<unsigned>(__builtin_ctzll(marks));
            const uint64_t bit = uint64_t{1} << i;
            marks &= marks - 1;
            if ((opens & bit) != 0) {
                ++nesting;
            } else if ((closes & bit) != 0) {
                if (nesting == 0) {
                    found = {at + i, true};
                    return false;
                }
                --nesting;
            } else if (nesting == 0) {
                found = {at + i, false};
                return false;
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
