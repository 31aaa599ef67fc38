// The walks of the grammar on the structural index, through the tokens it marks (token_cursor.h).
// The check of an unselected array or object visits them in order with a small grammar over
// them, and only bare words, numbers and strings the index flags are read byte by byte, by the
// same routines the byte-by-byte walk uses. Whatever this walk accepts the byte-by-byte walk
// accepts too, ending at the same byte; anything else is left to that walk, which then reports
// the failure it always reports.

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "formats/json/parser.h"
#include "formats/json/scan.h"
#include "formats/json/token_cursor.h"
#include "text/white_space.h"

namespace velk::json {

namespace {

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

// Keys are short: sixteen bytes are compared at once where that many can be read from the key's
// first byte on (`readable_end`), and a loop over them costs less than a call.
bool has_backslash(std::string_view key, const char* readable_end) {
#if defined(__SSE2__)
    if (key.size() <= 16 && readable_end - key.data() >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key.data()));
        const auto hits =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'))));
        return (hits & ((1U << key.size()) - 1)) != 0;
    }
#endif
    for (char c : key) {
        if (c == '\\') return true;
    }
    return false;
}

}  // namespace

// Out of line: inlined into the indexing of a stretch, it made the walks on the index slower.
__attribute__((noinline)) void Parser::wait_for_block(const char* from) {
    while (feed_ != nullptr && feed_->grows_in_place() && end_ - from < static_cast<ptrdiff_t>(kBlockBytes)) {
        const char* arrived = feed_->wait_past(end_);
        if (arrived == end_) feed_ = nullptr;
        end_ = arrived;
    }
}

bool Parser::index_chunk(const char* from, IndexCarry carry) {
    // Text still arriving ends after a line feed, which no token runs across: the next pieces
    // are waited for until a whole block is there or the text is whole, so that only the end of
    // the whole text is padded. Text that moves on to another window is not waited for: the
    // walks end at the window's end and leave the value to the byte-by-byte walk.
    if (feed_ != nullptr) wait_for_block(from);
    if (from >= end_) return false;
    const auto left = static_cast<size_t>(end_ - from);
    size_t blocks = std::min(left / kBlockBytes, kChunkBlocks);
    if (readable_end_ != nullptr && blocks < kChunkBlocks && left % kBlockBytes != 0 &&
        readable_end_ - from >= static_cast<ptrdiff_t>((blocks + 1) * kBlockBytes)) {
        // The block the text ends within is indexed where it stands, with the bytes after the end,
        // whose entries are then cleared: no byte's entry depends on the bytes after it, so the
        // entry is the one of a copy padded with white space.
        index_blocks_(from, blocks + 1, carry, chunk_);
        const uint64_t before_end = (uint64_t{1} << (left % kBlockBytes)) - 1;
        chunk_[blocks].tokens &= before_end;
        chunk_[blocks].trouble &= before_end;
        ++blocks;
    } else if (blocks > 0) {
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

// A bare word or number at `at`, read as the byte-by-byte walk reads it, which must end where the
// index says it does. One that runs into the end of text still arriving may go on in bytes yet to
// come: the byte-by-byte walk, which waits for them, judges it.
__attribute__((always_inline)) inline bool Parser::word_on_index(const char* at) {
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
            // Most numbers have no exponent: their syntax is all there is to check, as no number
            // without one overflows unless it has hundreds of digits. The rest, and what fails,
            // are read by the byte-by-byte walk's routine.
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
}

bool Parser::indexed_check() {
    const char* const start = p_;
    TokenCursor c(*this);
    if (!c.start_at(start) || !c.next() || c.at != start || !container_on_cursor(c)) {
        p_ = start;
        return false;
    }
    p_ = c.at + 1;
    return true;
}

// Inlined into both walks that check containers, so that the cursor handed to it stays in
// registers.
__attribute__((always_inline)) inline bool Parser::container_on_cursor(TokenCursor& c) {
    const int room = kMaxOpenContainers - depth_;
    bool in_object[kMaxOpenContainers + 1];
    int open = 0;

    // The grammar, one label per place in it, so that each place branches on what may come there.
open_container:
    if (open == room) return false;
    in_object[open++] = *c.at == '{';
    if (!c.next()) return false;
    if (in_object[open - 1]) {
        if (*c.at == '}') goto close_container;
        goto member;
    }
    if (*c.at == ']') goto close_container;
    goto value;
member:
    if (*c.at != '"') return false;
    c.last_string = c.at;
    if (!c.next() || *c.at != ':' || !c.next()) return false;
value:
    switch (*c.at) {
        case '{':
        case '[':
            goto open_container;
        case '"':
            c.last_string = c.at;
            break;
        case '}':
        case ']':
        case ',':
        case ':':
            return false;
        default:
            if (!word_on_index(c.at)) return false;
            break;
    }
after_value:
    if (!c.next()) return false;
    if (*c.at == ',') {
        if (!c.next()) return false;
        if (in_object[open - 1]) goto member;
        goto value;
    }
    if (*c.at != (in_object[open - 1] ? '}' : ']')) return false;
close_container:
    if (--open > 0) goto after_value;
    return true;
}

// The walk of an object along a route on the structural index. A key is read where its token
// stands, up to the last quote before the colon's token, and looked up as it stands unless it
// has escapes; the value of a member the route does not keep is checked on the index, and a
// member it keeps is read by the walk the route asks for, after which the walk on the index
// takes up again where that one ended. Whatever this walk accepts the byte-by-byte walk accepts,
// building the same members; at anything else it gives up and leaves the object to that walk,
// which reports the failure it always reports. A failure inside a kept value is reported as it
// is: the byte-by-byte walk, having accepted everything before it, reads that value the same.
Parser::IndexedWalk Parser::routed_object_on_index(Value& out, const Route& route) {
    return pluck_ != nullptr ? routed_object_walk<true>(out, route) : routed_object_walk<false>(out, route);
}

template <bool kPluck>
Parser::IndexedWalk Parser::routed_object_walk(Value& out, const Route& route) {
    const char* const start = p_;
    const size_t moved_before = moved_bytes_;
    const char* const begin_before = begin_;
    const auto level = static_cast<size_t>(depth_);
    std::vector<Object::Member>& members = builder_.members(level);
    members.clear();
    // The byte-by-byte walk reads the object again, meeting its kept members again.
    const size_t kept_before = kPluck ? pluck_->kept_members : 0;
    const size_t ends_before = kPluck ? pluck_->ends_found : 0;
    const auto give_up = [&] {
        p_ = start;
        members.clear();
        if constexpr (kPluck) {
            pluck_->kept_members = kept_before;
            pluck_->ends_found = ends_before;
        }
        return IndexedWalk::GaveUp;
    };
    TokenCursor c(*this);
    if (!c.start_at(start) || !c.next() || c.at != start || !c.next()) return give_up();
    if (*c.at != '}') {
        for (;;) {
            if (*c.at != '"') return give_up();
            const char* const quote = c.at;
            c.last_string = quote;
            if (!c.next() || *c.at != ':') return give_up();
            // Only white space stands between a string's closing quote and the next token.
            const char* close = c.at - 1;
            while (is_json_white_space(*close)) --close;
            if (close == quote || *close != '"') return give_up();
            std::string_view key(quote + 1, static_cast<size_t>(close - quote - 1));
            if (has_backslash(key, readable_end_ != nullptr ? readable_end_ : end_)) {
                p_ = quote;
                if (!string_text(key)) return IndexedWalk::Failed;
            }
            const Route child = route.member(key);
            if (!c.next()) return give_up();
            const char* const value = c.at;
            // Whether the cursor is past the value already, at the token after it.
            bool past_value = false;
            if (kPluck && *value == '"' && child.reach() == Route::Reach::Whole) {
                // A string plucked at the chain's end is judged on the index as an unwanted one
                // is, and found to end at the last quote before the next token.
                c.last_string = value;
                if (!c.next()) return give_up();
                const char* value_close = c.at - 1;
                while (is_json_white_space(*value_close)) --value_close;
                if (value_close == value || *value_close != '"') return give_up();
                if (!plucked_string(value, value_close + 1)) return IndexedWalk::Failed;
                past_value = true;
            } else if (route.keeps_member(child.reach())) {
                p_ = value;
                if (!kept_member(members, key, child)) return IndexedWalk::Failed;
                if (moved_bytes_ != moved_before || begin_ != begin_before) {
                    // The bytes before the window the value ended in are gone, and with them the
                    // chance to give up.
                    return rest_of_routed_object(out, route) ? IndexedWalk::Done : IndexedWalk::Failed;
                }
                // A number or word read byte by byte ends where its digits or letters do, which
                // may be inside what the index took for one token: the byte-by-byte walk judges
                // what follows.
                if (p_ != end_ && !ends_word(*p_)) return give_up();
                if (!c.start_at(p_)) return give_up();
            } else {
                switch (*value) {
                    case '{':
                    case '[':
                        if (!container_on_cursor(c)) return give_up();
                        break;
                    case '"':
                        c.last_string = value;
                        break;
                    case '}':
                    case ']':
                    case ',':
                    case ':':
                        return give_up();
                    default:
                        if (!word_on_index(value)) return give_up();
                        break;
                }
            }
            if (!past_value && !c.next()) return give_up();
            if (*c.at == '}') break;
            if (*c.at != ',' || !c.next()) return give_up();
        }
    }
    p_ = c.at + 1;
    out = builder_.finish_object(level);
    return IndexedWalk::Done;
}

}  // namespace velk::json
