#include "text/json_escape.h"

#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velk {

namespace {

// 0: copy as is; 'u': \u00XX; anything else: the letter after the backslash.
constexpr std::array<char, 256> make_escape_table() {
    std::array<char, 256> t{};
    for (size_t c = 0; c < 0x20; ++c) t[c] = 'u';
    t['\b'] = 'b';
    t['\t'] = 't';
    t['\n'] = 'n';
    t['\f'] = 'f';
    t['\r'] = 'r';
    t['"'] = '"';
    t['\\'] = '\\';
    return t;
}

constexpr auto kEscape = make_escape_table();

// The position of the first byte at or after `from` that needs an escape, or the text's size.
// Most text needs none, so whole blocks of 16 bytes are checked at once where the processor can.
size_t find_escape(std::string_view text, size_t from) {
    const char* bytes = text.data();
    size_t i = from;
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i control_max = _mm_set1_epi8(0x1F);
    for (; i + 16 <= text.size(); i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        // A byte is a control character when it is its own minimum with 0x1F (unsigned).
        const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(block, control_max), block);
        const __m128i hits = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, backslash)), control);
        const int mask = _mm_movemask_epi8(hits);
        if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    for (; i < text.size(); ++i) {
        if (kEscape[static_cast<unsigned char>(bytes[i])] != 0) return i;
    }
    return text.size();
}

// A std::string written through RawOutput's calls, each a checked append: for one short text
// that costs less than making room ahead of it.
class StringAppender {
public:
    explicit StringAppender(std::string& out) : out_(out) {}
    void reserve(size_t) {}
    void put(char c) { out_ += c; }
    void put(const char* text, size_t count) { out_.append(text, count); }
    template <size_t N>
    void put_literal(const char (&text)[N]) {
        out_.append(text, N - 1);
    }

private:
    std::string& out_;
};

// The text escaped, without quotes, into room made for its size and one byte more; each escape
// makes room for itself and the rest of the text, so the copies in between need no checks, and
// the one byte more is still there at the end.
template <class Out>
void write_escaped(Out& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    const size_t size = text.size();
    size_t run_start = 0;
    for (size_t i = find_escape(text, 0); i < size; i = find_escape(text, i + 1)) {
        const char e = kEscape[static_cast<unsigned char>(text[i])];
        out.put(text.data() + run_start, i - run_start);
        out.reserve(6 + (size - i));
        out.put('\\');
        if (e == 'u') {
            auto c = static_cast<unsigned char>(text[i]);
            out.put_literal("u00");
            out.put(kHex[c >> 4]);
            out.put(kHex[c & 0xF]);
        } else {
            out.put(e);
        }
        run_start = i + 1;
    }
    out.put(text.data() + run_start, size - run_start);
}

template <class Out>
void write_json_string(Out& out, std::string_view text) {
    out.reserve(text.size() + 2);
    out.put('"');
    write_escaped(out, text);
    out.put('"');
}

}  // namespace

void append_json_string(RawOutput& out, std::string_view text) {
    const size_t longest = out.longest_reserve();
    if (text.size() + 8 <= longest) {
        write_json_string(out, text);
        return;
    }
    // More than the output may make room for at once: escaped a part at a time, each with room
    // of its own. Every escape stands for one byte, so the text may be cut anywhere.
    const size_t part = longest / 8;
    out.reserve(1);
    out.put('"');
    for (size_t at = 0; at < text.size(); at += part) {
        const std::string_view piece = text.substr(at, part);
        out.reserve(piece.size() + 1);
        write_escaped(out, piece);
    }
    out.reserve(1);
    out.put('"');
}

void append_json_string(std::string& out, std::string_view text) {
    StringAppender appender(out);
    write_json_string(appender, text);
}

}  // namespace velk
