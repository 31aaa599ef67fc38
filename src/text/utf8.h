#pragma once
// UTF-8 validation and decoding.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velk {

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
// Uses AVX2 where the processor has it.
bool is_valid_utf8(std::string_view bytes);
// The same answer one sequence at a time, with ASCII runs taken 64 or 8 bytes at a time.
bool is_valid_utf8_bytewise(std::string_view bytes);

// The bytes of the sequence a byte leads, from its high bits (1 for ASCII and for a continuation
// byte, which a check then judges).
inline size_t utf8_sequence_length(char lead) {
    const auto byte = static_cast<unsigned char>(lead);
    return byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
}

// Where bytes can be cut so that the part before the cut holds only whole UTF-8 sequences:
// before a trailing lead byte whose sequence runs past the end, else at the end. The bytes after
// the cut are checked together with those that follow them.
inline size_t utf8_cut(std::string_view bytes) {
    const size_t end = bytes.size();
    for (size_t back = 1; back <= 4 && back <= end; ++back) {
        if ((static_cast<unsigned char>(bytes[end - back]) & 0xC0) == 0x80) continue;  // look further back
        return utf8_sequence_length(bytes[end - back]) > back ? end - back : end;
    }
    return end;
}

// Decodes the code point that starts at `pos` of valid UTF-8 text and advances `pos` past it.
char32_t decode_utf8(std::string_view text, size_t& pos);

// Appends the UTF-8 encoding of a Unicode scalar value.
void append_utf8(std::string& out, char32_t cp);

}  // namespace velk
