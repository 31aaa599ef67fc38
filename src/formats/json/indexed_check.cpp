// The check of an unselected array or object on the structural index: the tokens are visited in
// order with a small grammar over them, and only bare words, numbers and strings the index flags
// are read byte by byte, by the same routines the byte-by-byte walk uses. Whatever this walk
// accepts the byte-by-byte walk accepts too, ending at the same byte; anything else is left to
// that walk, which then reports the failure it always reports.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "formats/json/parser.h"
#include "formats/json/scan.h"

namespace velk::json {

namespace {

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

constexpr WordEnds kWordEnds = word_ends();

bool ends_word(char c) { return kWordEnds.ends[static_cast<unsigned char>(c)]; }

// A number without an exponent overflows no float unless its whole part has more digits.
constexpr ptrdiff_t kDigitsBelowOverflow = 300;

// The digits [p, end) starts with. Eight bytes at a time where there are eight, without a branch
// on each digit: a byte is a digit when its high half is 3 and adding 6 to it leaves the high
// half 3; a carry out of a byte that is not a digit only changes the bytes after it.
const char* skip_digits(const char* p, const char* end) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    constexpr uint64_t kHigh = 0xF0F0F0F0F0F0F0F0ULL;
    constexpr uint64_t kThrees = 0x3030303030303030ULL;
    constexpr uint64_t kSixes = 0x0606060606060606ULL;
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    while (end - p >= 8) {
        uint64_t bytes;
        std::memcpy(&bytes, p, 8);
        const uint64_t off = ((bytes & kHigh) ^ kThrees) | (((bytes + kSixes) & kHigh) ^ kThrees);
        // The top bit of each byte that is not a digit, by a sum that carries within bytes only.
        const uint64_t not_digit = (((off & kLow7) + kLow7) | off) & ~kLow7;
        if (not_digit != 0) return p + __builtin_ctzll(not_digit) / 8;
        p += 8;
    }
#endif
    while (p != end && is_digit(*p)) ++p;
    return p;
}

}  // namespace

bool Parser::index_chunk(const char* from, IndexCarry carry) {
    if (from >= end_) return false;
    const auto left = static_cast<size_t>(end_ - from);
    size_t blocks = std::min(left / kBlockBytes, kChunkBlocks);
    if (blocks > 0) {
        index_blocks_(from, blocks, carry, chunk_);
    } else {
        char padded[kBlockBytes];
        std::memset(padded, ' ', kBlockBytes);
        std::memcpy(padded, from, left);
        index_blocks_(padded, 1, carry, chunk_);
        blocks = 1;
    }
    chunk_begin_ = from;
    chunk_blocks_ = blocks;
    chunk_text_end_ = end_;
    chunk_carry_ = carry;
    return true;
}

bool Parser::indexed_check() {
    const char* const start = p_;
    const int room = kMaxOpenContainers - depth_;
    bool in_object[kMaxOpenContainers + 1];
    int open = 0;
    const char* last_string = nullptr;
    bool unjudged_string = false;  // flagged bytes after the last token

    size_t b = 0;
    const char* block = nullptr;  // the bytes chunk_[b] is of
    uint64_t tokens = 0;
    uint64_t trouble = 0;
    const char* at = start;  // the token being looked at

    const auto load_block = [&](size_t index) {
        b = index;
        block = chunk_begin_ + b * kBlockBytes;
        tokens = chunk_[b].tokens;
        trouble = chunk_[b].trouble;
    };
    // Indexes the blocks after the chunk; false at the end of the text.
    const auto index_more = [&] {
        const char* from = chunk_begin_ + chunk_blocks_ * kBlockBytes;
        // Text still arriving ends after a line feed, which no token runs across: the next
        // pieces are waited for until a whole block is there or the text is whole. Text that
        // moves on to another window is not waited for: the check ends at the window's end and
        // leaves the value to the byte-by-byte walk.
        while (feed_ != nullptr && feed_->grows_in_place() &&
               end_ - from < static_cast<ptrdiff_t>(kBlockBytes)) {
            const char* arrived = feed_->wait_past(end_);
            if (arrived == end_) feed_ = nullptr;
            end_ = arrived;
        }
        if (!index_chunk(from, chunk_carry_)) return false;
        load_block(0);
        return true;
    };
    // The container starts in the chunk when an earlier one was checked shortly before: its
    // block is taken up with the bytes before the container left out. Otherwise the chunk
    // starts again at the container.
    const char* const chunk_end = chunk_begin_ + chunk_blocks_ * kBlockBytes;
    const bool padded_end = chunk_end > chunk_text_end_;
    if (chunk_begin_ != nullptr && start >= chunk_begin_ && start < chunk_end &&
        (!padded_end || chunk_text_end_ == end_)) {
        load_block(static_cast<size_t>(start - chunk_begin_) / kBlockBytes);
        const uint64_t from_start = ~uint64_t{0} << static_cast<unsigned>(start - block);
        tokens &= from_start;
        trouble &= from_start;
    } else {
        if (!index_chunk(start, IndexCarry{})) return false;
        load_block(0);
    }
    // Moves `at` to the next token; false at the end of the text or at a flagged string that fails.
    const auto next = [&] {
        while (__builtin_expect(tokens == 0, 0)) {
            if (trouble != 0) unjudged_string = true;
            if (b + 1 < chunk_blocks_) {
                load_block(b + 1);
            } else if (!index_more()) {
                return false;
            }
        }
        const int bit = __builtin_ctzll(tokens);
        tokens &= tokens - 1;
        at = block + bit;
        // Flagged bytes are rare: most blocks have none, and the mask of the bytes before the
        // token is only made for those that do.
        if (__builtin_expect(unjudged_string || trouble != 0, 0)) {
            const uint64_t before = (uint64_t{1} << bit) - 1;
            if (unjudged_string || (trouble & before) != 0) {
                // Flagged bytes lie inside the string the token before opened.
                if (last_string == nullptr) return false;
                p_ = last_string;
                if (!check_string() || p_ > at) return false;
                unjudged_string = false;
                trouble &= ~before;
            }
        }
        return true;
    };
    // A bare word or number at `at`, read as the byte-by-byte walk reads it, which must end where
    // the index says it does. One that runs into the end of text still arriving may go on in
    // bytes yet to come: the byte-by-byte walk, which waits for them, judges it.
    const auto word = [&] {
        p_ = at;
        bool ok;
        switch (*at) {
            case 't':
                ok = literal("true", 4);
                break;
            case 'f':
                ok = literal("false", 5);
                break;
            case 'n':
                ok = literal("null", 4);
                break;
            default: {
                // Most numbers have no exponent: their syntax is all there is to check, as no
                // number without one overflows unless it has hundreds of digits. The rest, and
                // what fails, are read by the byte-by-byte walk's routine.
                const char* integer = at + (*at == '-' ? 1 : 0);
                const char* digit = skip_digits(integer, end_);
                const ptrdiff_t digits = digit - integer;
                if (digits > 0 && digits <= kDigitsBelowOverflow && (*integer != '0' || digits == 1)) {
                    if (digit != end_ && *digit == '.') {
                        const char* fraction = digit + 1;
                        digit = skip_digits(fraction, end_);
                        if (digit == fraction) digit = nullptr;
                    }
                    if (digit != nullptr && (digit == end_ ? feed_ == nullptr : ends_word(*digit))) {
                        p_ = digit;
                        return true;
                    }
                }
                ok = (*at == '-' || is_digit(*at)) && number(nullptr);
                break;
            }
        }
        return ok && (p_ == end_ ? feed_ == nullptr : ends_word(*p_));
    };

    // The grammar, one label per place in it, so that each place branches on what may come there.
    if (!next() || at != start) goto give_up;  // the bracket under p_
open_container:
    if (open == room) goto give_up;
    in_object[open++] = *at == '{';
    if (!next()) goto give_up;
    if (in_object[open - 1]) {
        if (*at == '}') goto close_container;
        goto member;
    }
    if (*at == ']') goto close_container;
    goto value;
member:
    if (*at != '"') goto give_up;
    last_string = at;
    if (!next() || *at != ':' || !next()) goto give_up;
value:
    switch (*at) {
        case '{':
        case '[':
            goto open_container;
        case '"':
            last_string = at;
            break;
        case '}':
        case ']':
        case ',':
        case ':':
            goto give_up;
        default:
            if (!word()) goto give_up;
            break;
    }
after_value:
    if (!next()) goto give_up;
    if (*at == ',') {
        if (!next()) goto give_up;
        if (in_object[open - 1]) goto member;
        goto value;
    }
    if (*at != (in_object[open - 1] ? '}' : ']')) goto give_up;
close_container:
    if (--open > 0) goto after_value;
    p_ = at + 1;
    return true;
give_up:
    p_ = start;
    return false;
}

}  // namespace velk::json
