#include "text/position.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace velk {

size_t count_line_feeds(std::string_view text) {
    constexpr uint64_t kOnes = 0x0101010101010101;
    constexpr uint64_t kLow7 = 0x7f7f7f7f7f7f7f7f;
    // Each byte of `lanes` counts the line feeds at its place in up to 255 words; the lanes are
    // added up before any can overflow.
    constexpr size_t kWordsPerSum = 255;
    size_t count = 0;
    size_t at = 0;
    while (text.size() - at >= 8) {
        uint64_t lanes = 0;
        const size_t words = std::min(kWordsPerSum, (text.size() - at) / 8);
        for (size_t i = 0; i < words; ++i, at += 8) {
            uint64_t word;
            std::memcpy(&word, text.data() + at, 8);
            const uint64_t x = word ^ (kOnes * '\n');
            // The high bit of each byte that is zero, exactly: no carry crosses a byte.
            lanes += (~(((x & kLow7) + kLow7) | x | kLow7)) >> 7;
        }
        constexpr uint64_t kEvenBytes = 0x00ff00ff00ff00ff;
        const uint64_t pairs = (lanes & kEvenBytes) + ((lanes >> 8) & kEvenBytes);
        count += static_cast<size_t>((pairs * 0x0001000100010001) >> 48);
    }
    for (; at < text.size(); ++at) count += text[at] == '\n' ? 1u : 0u;
    return count;
}

TextPosition locate(std::string_view text, size_t count) {
    const std::string_view before = text.substr(0, count);
    TextPosition at;
    at.line = 1 + count_line_feeds(before);
    const size_t last_line_feed = before.rfind('\n');
    at.line_start = last_line_feed == std::string_view::npos ? 0 : last_line_feed + 1;
    at.column = before.size() - at.line_start;
    return at;
}

void append_line_column(std::string& out, size_t line, size_t column) {
    out += " at line ";
    out += std::to_string(line);
    out += " column ";
    out += std::to_string(column);
}

std::string positioned_message(std::string_view text, const FailureRecord& failure) {
    return positioned_failure(text, failure).message;
}

FormatError positioned_failure(std::string_view text, const FailureRecord& failure) {
    return positioned_failure(failure, locate(text, failure.offset), text.size());
}

FormatError positioned_failure(const FailureRecord& failure, const TextPosition& at, size_t text_size) {
    FormatError error{failure.description, std::nullopt};
    append_line_column(error.message, at.line, at.column);
    // The column counts the bytes up to and including the failing one: that byte is the offset.
    const size_t counted = std::min(failure.offset, text_size);
    error.position = InputPosition{at.line, at.column, counted > 0 ? counted - 1 : 0};
    return error;
}

}  // namespace velk
