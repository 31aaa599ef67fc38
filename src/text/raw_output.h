#pragma once
// Writing text through a plain pointer into the tail of a std::string.

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace velk {

// Appends to `out` through a pointer into room made ahead of the writes: a writer asks once for
// the room a token can take (`reserve`) and then writes it without further checks (`put`). Room
// is made in zero-filled steps of at most some tens of KiB, so memory is touched only just
// before it is written, and the string's capacity still grows geometrically. The string holds
// exactly the written text once the RawOutput is gone. The checked `+=` and `append` let code
// written for std::string take either.
class RawOutput {
public:
    explicit RawOutput(std::string& out) : out_(out), next_(out.data() + out.size()), limit_(next_) {}
    ~RawOutput() { out_.resize(written()); }
    RawOutput(const RawOutput&) = delete;
    RawOutput& operator=(const RawOutput&) = delete;

    // Makes room for `count` more bytes of unchecked writes.
    void reserve(size_t count) {
        if (static_cast<size_t>(limit_ - next_) < count) grow(count);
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
    size_t step_ = 256;
};

}  // namespace velk
