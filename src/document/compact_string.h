#pragma once
// The bytes of a string or an object key in 16 bytes: up to 15 bytes stand inside the object
// itself, longer ones in a heap block of their exact size. A document holds millions of these,
// so their size is most of the tree's.

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace velk {

class CompactString {
public:
    static constexpr size_t kInlineCapacity = 15;

    CompactString() noexcept { set_inline_size(0); }
    // Implicit, so a key or a text converts where a string is wanted.
    CompactString(std::string_view text) { init(text); }  // NOLINT(google-explicit-constructor)
    CompactString(const std::string& text) : CompactString(std::string_view(text)) {}  // NOLINT
    CompactString(const char* text) : CompactString(std::string_view(text)) {}         // NOLINT

    CompactString(const CompactString& other) { init(other.view()); }
    CompactString(CompactString&& other) noexcept {
        std::memcpy(bytes_, other.bytes_, sizeof bytes_);
        other.set_inline_size(0);
    }
    CompactString& operator=(const CompactString& other) {
        if (this != &other) assign(other.view());
        return *this;
    }
    CompactString& operator=(CompactString&& other) noexcept {
        if (this != &other) {
            release();
            std::memcpy(bytes_, other.bytes_, sizeof bytes_);
            other.set_inline_size(0);
        }
        return *this;
    }
    ~CompactString() { release(); }

    void assign(std::string_view text) {
        release();
        init(text);
    }

    size_t size() const noexcept { return is_inline() ? tag() : heap_size(); }
    bool empty() const noexcept { return size() == 0; }
    const char* data() const noexcept { return is_inline() ? bytes_ : heap_data(); }
    std::string_view view() const noexcept { return {data(), size()}; }
    operator std::string_view() const noexcept { return view(); }  // NOLINT(google-explicit-constructor)
    char operator[](size_t i) const noexcept { return data()[i]; }

    friend bool operator==(const CompactString& a, const CompactString& b) noexcept {
        return a.view() == b.view();
    }
    friend bool operator==(const CompactString& a, std::string_view b) noexcept { return a.view() == b; }
    friend bool operator==(const CompactString& a, const char* b) noexcept { return a.view() == b; }
    friend bool operator==(const CompactString& a, const std::string& b) noexcept { return a.view() == b; }
    friend bool operator<(const CompactString& a, const CompactString& b) noexcept {
        return a.view() < b.view();
    }

private:
    // The last byte tells the form: the size of an inline text (0 to 15), or kHeapTag, in which
    // case the first eight bytes hold the block's address and the next eight its size below the
    // tag byte.
    static constexpr unsigned char kHeapTag = 0x80;
    static constexpr uint64_t kSizeMask = (uint64_t{1} << 56) - 1;

    unsigned char tag() const noexcept { return static_cast<unsigned char>(bytes_[15]); }
    bool is_inline() const noexcept { return tag() != kHeapTag; }
    void set_inline_size(size_t n) noexcept { bytes_[15] = static_cast<char>(n); }

    const char* heap_data() const noexcept {
        const char* p;
        std::memcpy(&p, bytes_, sizeof p);
        return p;
    }
    size_t heap_size() const noexcept {
        uint64_t word;
        std::memcpy(&word, bytes_ + 8, sizeof word);
        return static_cast<size_t>(word & kSizeMask);
    }

    void init(std::string_view text);
    void release() noexcept;

    alignas(8) char bytes_[16];
};

static_assert(sizeof(CompactString) == 16);
// The tag byte is the top byte of the size word.
static_assert(std::endian::native == std::endian::little);

}  // namespace velk
