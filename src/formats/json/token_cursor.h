#pragma once
// A walk through the tokens the structural index marks, in order, for the walks of the grammar
// on the index. It reads the parser's chunk of the index and indexes further blocks into it as
// it goes. Strings whose bytes the index flags are read byte by byte, by the routine the
// byte-by-byte walk uses, when the token after them is reached.
//
// Every function here is inlined into the walks, so that a cursor's address is never taken and
// its masks stay in registers: through memory, each token waited for the store of the last.

#include <cstdint>

#include "formats/json/parser.h"

namespace velk::json {

class Parser::TokenCursor {
public:
    explicit TokenCursor(Parser& parser) : parser_(parser) {}

    // Places the cursor before the first token at or after `p`, a byte outside any string that
    // the walk has reached: the chunk's block that holds it is taken up with the bytes before
    // `p` left out, or, when the chunk does not hold it, the chunk starts again at `p`. False
    // when no text is left there.
    __attribute__((always_inline)) bool start_at(const char* p) {
        Parser& r = parser_;
        last_string = nullptr;
        unjudged_string_ = false;
        const char* const chunk_end = r.chunk_begin_ + r.chunk_blocks_ * kBlockBytes;
        const bool padded_end = chunk_end > r.chunk_text_end_;
        if (r.chunk_begin_ != nullptr && p >= r.chunk_begin_ && p < chunk_end &&
            (!padded_end || r.chunk_text_end_ == r.end_)) {
            load_block(static_cast<size_t>(p - r.chunk_begin_) / kBlockBytes);
            const uint64_t from_p = ~uint64_t{0} << static_cast<unsigned>(p - block_);
            tokens_ &= from_p;
            trouble_ &= from_p;
            return true;
        }
        if (!r.index_chunk(p, IndexCarry{})) return false;
        load_block(0);
        return true;
    }

    // Moves `at` to the next token; false at the end of the text or at a flagged string that
    // fails, or that the token does not follow right after.
    __attribute__((always_inline)) bool next() {
        while (__builtin_expect(tokens_ == 0, 0)) {
            if (trouble_ != 0) unjudged_string_ = true;
            if (b_ + 1 < parser_.chunk_blocks_) {
                load_block(b_ + 1);
            } else if (!index_more()) {
                return false;
            }
        }
        const int bit = __builtin_ctzll(tokens_);
        tokens_ &= tokens_ - 1;
        at = block_ + bit;
        // Flagged bytes are rare: most blocks have none, and the mask of the bytes before the
        // token is only made for those that do.
        if (__builtin_expect(unjudged_string_ || trouble_ != 0, 0)) {
            const uint64_t before = (uint64_t{1} << bit) - 1;
            if (unjudged_string_ || (trouble_ & before) != 0) {
                // Flagged bytes lie inside the string the token before opened.
                if (last_string == nullptr) return false;
                parser_.p_ = last_string;
                if (!parser_.check_string() || parser_.p_ > at) return false;
                unjudged_string_ = false;
                trouble_ &= ~before;
            }
        }
        return true;
    }

    const char* at = nullptr;           // the token being looked at
    const char* last_string = nullptr;  // the quote that opened the last string passed, if any

private:
    __attribute__((always_inline)) void load_block(size_t index) {
        b_ = index;
        block_ = parser_.chunk_begin_ + b_ * kBlockBytes;
        tokens_ = parser_.chunk_[b_].tokens;
        trouble_ = parser_.chunk_[b_].trouble;
    }

    // Indexes the blocks after the chunk; false at the end of the text.
    __attribute__((always_inline)) bool index_more() {
        Parser& r = parser_;
        const char* from = r.chunk_begin_ + r.chunk_blocks_ * kBlockBytes;
        if (!r.index_chunk(from, r.chunk_carry_)) return false;
        load_block(0);
        return true;
    }

    Parser& parser_;
    size_t b_ = 0;
    const char* block_ = nullptr;  // the bytes chunk_[b_] is of
    uint64_t tokens_ = 0;
    uint64_t trouble_ = 0;
    bool unjudged_string_ = false;  // flagged bytes after the last token
};

}  // namespace velk::json
