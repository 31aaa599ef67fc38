#pragma once
// Writing text through a plain pointer into the tail of a std::string.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "text/piece_sink.h"

namespace velk {

// Appends to `out` through a pointer into room made ahead of the writes: a writer asks once for
// the room a token can take (`reserve`) and then writes it without further checks (`put`). Room
// is made in zero-filled steps of at most some tens of KiB, so memory is touched only just
// before it is written, and the string's capacity still grows geometrically. The string holds
// exactly the written text once the RawOutput is gone. The checked `+=` and `append` let code
// written for std::string take either.
//
// With a PieceSink, and room enough set aside in the string (at least kLeastPieceCapacity), the
// text is handed to the sink a piece of at least kPiece bytes at a time as it is written and the
// room is used again: the string then ends holding only the text after the last piece. No room
// asked for in that mode, up to `longest_reserve()`, ever allocates, so once a piece has gone
// nothing the writing does can fail.
class RawOutput {
public:
    static constexpr size_t kPiece = size_t{1} << 20;
    static constexpr size_t kLeastPieceCapacity = 2 * kPiece;

    explicit RawOutput(std::string& out, PieceSink* pieces = nullptr)
        : out_(out),
          next_(out.data() + out.size()),
          limit_(next_),
          pieces_(pieces != nullptr && out.capacity() - out.size() >= kLeastPieceCapacity ? pieces : nullptr),
          longest_reserve_(pieces_ != nullptr ? out.capacity() - kPiece : SIZE_MAX) {}
    ~RawOutput() { out_.resize(written()); }
    RawOutput(const RawOutput&) = delete;
    RawOutput& operator=(const RawOutput&) = delete;

    // Makes room for `count` more bytes of unchecked writes.
    void reserve(size_t count) {
        if (static_cast<size_t>(limit_ - next_) < count) grow(count);
    }

    // The most room one `reserve` may ask for: a longer text is written in parts.
    size_t longest_reserve() const { return longest_reserve_; }

    // The sink the text goes to, absent when it is kept whole in the string.
    PieceSink* pieces() const { return pieces_; }
    // Hands what is written so far to the sink; only where there is one.
    void hand_over() {
        pieces_->take(std::string_view(out_.data(), written()));
        next_ = out_.data();
    }

    // Unchecked writes, within the room reserved.
    void put(char c) { *next_++ = c; }
    void put(const char* text, size_t count) {
        if (count != 0) std::memcpy(next_, text, count);
        next_ += count;
    }
    void put(std::string_view text) { put(text.data(), text.size()); }
    template <size_t N>
    void put_literal(const char (&text)[N]) {
        std::memcpy(next_, text, N - 1);
        next_ += N - 1;
    }
    void put_repeated(size_t count, char c) {
        std::memset(next_, c, count);
        next_ += count;
    }
    // For a writer that fills reserved room itself (std::to_chars): where the next byte goes,
    // and the position after its last byte once written.
    char* cursor() { return next_; }
    void advance_to(char* end) { next_ = end; }

    // Checked writes, for paths that are not hot.
    RawOutput& operator+=(char c) {
        reserve(1);
        put(c);
        return *this;
    }
    RawOutput& operator+=(std::string_view text) {
        reserve(text.size());
        put(text);
        return *this;
    }
    void append(const char* text, size_t count) {
        reserve(count);
        put(text, count);
    }
    void append(size_t count, char c) {
        reserve(count);
        put_repeated(count, c);
    }

private:
    size_t written() const { return static_cast<size_t>(next_ - out_.data()); }
    void grow(size_t count);

    std::string& out_;
    char* next_;
    char* limit_;
    PieceSink* pieces_;
    size_t longest_reserve_;
    size_t step_ = 256;
};

}  // namespace velk
