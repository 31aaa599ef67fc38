// The check of an unselected array or object on the structural index: the tokens are visited in
// order with a small grammar over them, and only bare words, numbers and strings the index flags
// are read byte by byte, by the same routines the byte-by-byte walk uses. Whatever this walk
// accepts the byte-by-byte walk accepts too, ending at the same byte; anything else is left to
// that walk, which then reports the failure it always reports.

#include <algorithm>
#include <cstring>

#include "formats/json/parser.h"
#include "formats/json/scan.h"

namespace velk::json {

namespace {

// Blocks indexed per call: few at first, as most unselected values are short, more as one runs on.
constexpr size_t kFirstBatch = 1;
constexpr size_t kLargestBatch = 32;

enum class Expect : uint8_t { Value, ValueOrClose, Key, KeyOrClose, Colon, CommaOrClose };

// The bytes a bare word or number may be followed by.
bool ends_word(char c) {
    switch (c) {
        case ' ':
        case '\t':
        case '\n':
        case '\r':
        case ',':
        case ':':
        case '[':
        case ']':
        case '{':
        case '}':
        case '"':
            return true;
        default:
            return false;
    }
}

}  // namespace

bool Parser::indexed_check() {
    const char* const start = p_;
    const int room = kMaxOpenContainers - depth_;
    bool in_object[kMaxOpenContainers + 1];
    int open = 0;
    Expect expect = Expect::Value;
    const char* last_string = nullptr;
    bool unjudged_string = false;  // flagged bytes since the last token
    const auto give_up = [&] {
        p_ = start;
        return false;
    };

    IndexCarry carry;
    BlockIndex index[kLargestBatch];
    size_t batch = kFirstBatch;
    for (const char* block = start; block < end_;) {
        const auto left = static_cast<size_t>(end_ - block);
        size_t blocks = std::min(left / kBlockBytes, batch);
        if (blocks > 0) {
            index_blocks_(block, blocks, carry, index);
        } else {
            // The last bytes, padded with white space, which holds no token.
            char padded[kBlockBytes];
            std::memset(padded, ' ', kBlockBytes);
            std::memcpy(padded, block, left);
            index_blocks_(padded, 1, carry, index);
            blocks = 1;
        }
        batch = std::min(batch * 2, kLargestBatch);
        for (size_t b = 0; b < blocks; ++b, block += kBlockBytes) {
            uint64_t tokens = index[b].tokens;
            uint64_t trouble = index[b].trouble;
            while (tokens != 0) {
                const int bit = __builtin_ctzll(tokens);
                tokens &= tokens - 1;
                const char* const at = block + bit;
                const uint64_t before = (uint64_t{1} << bit) - 1;
                if (unjudged_string || (trouble & before) != 0) {
                    // Flagged bytes lie inside the string the previous token opened.
                    if (last_string == nullptr) return give_up();
                    p_ = last_string;
                    if (!check_string() || p_ > at) return give_up();
                    unjudged_string = false;
                    trouble &= ~before;
                }
                switch (*at) {
                    case '{':
                    case '[':
                        if (expect != Expect::Value && expect != Expect::ValueOrClose) return give_up();
                        if (open == room) return give_up();
                        in_object[open] = *at == '{';
                        ++open;
                        expect = in_object[open - 1] ? Expect::KeyOrClose : Expect::ValueOrClose;
                        break;
                    case '}':
                    case ']': {
                        const bool closes_object = *at == '}';
                        if (open == 0 || in_object[open - 1] != closes_object) return give_up();
                        const Expect after_open = closes_object ? Expect::KeyOrClose : Expect::ValueOrClose;
                        if (expect != Expect::CommaOrClose && expect != after_open) return give_up();
                        --open;
                        if (open == 0) {
                            p_ = at + 1;
                            return true;
                        }
                        expect = Expect::CommaOrClose;
                        break;
                    }
                    case ',':
                        if (expect != Expect::CommaOrClose) return give_up();
                        expect = in_object[open - 1] ? Expect::Key : Expect::Value;
                        break;
                    case ':':
                        if (expect != Expect::Colon) return give_up();
                        expect = Expect::Value;
                        break;
                    case '"':
                        if (expect == Expect::Key || expect == Expect::KeyOrClose) {
                            expect = Expect::Colon;
                        } else if (expect == Expect::Value || expect == Expect::ValueOrClose) {
                            expect = Expect::CommaOrClose;
                        } else {
                            return give_up();
                        }
                        last_string = at;
                        break;
                    default: {
                        if (expect != Expect::Value && expect != Expect::ValueOrClose) return give_up();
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
                                // Most numbers are short integers, whole once their digits end.
                                const char* digit = at;
                                while (digit != end_ && is_digit(*digit)) ++digit;
                                const ptrdiff_t digits = digit - at;
                                if (digits > 0 && digits < 20 && (*at != '0' || digits == 1) &&
                                    (digit == end_ || ends_word(*digit))) {
                                    p_ = digit;
                                    ok = true;
                                } else {
                                    ok = (*at == '-' || is_digit(*at)) && number(nullptr);
                                }
                                break;
                            }
                        }
                        if (!ok || (p_ != end_ && !ends_word(*p_))) return give_up();
                        expect = Expect::CommaOrClose;
                        break;
                    }
                }
            }
            if (trouble != 0) unjudged_string = true;
        }
    }
    return give_up();
}

}  // namespace velk::json
