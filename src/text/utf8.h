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

// Decodes the code point that starts at `pos` of valid UTF-8 text and advances `pos` past it.
char32_t decode_utf8(std::string_view text, size_t& pos);

// Appends the UTF-8 encoding of a Unicode scalar value.
void append_utf8(std::string& out, char32_t cp);

}  // namespace velk
