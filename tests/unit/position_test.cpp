#include "text/position.h"

#include <gtest/gtest.h>

#include <string>

namespace velk {
namespace {

// Line feeds are counted eight bytes at a time: bytes that differ from a line feed in one bit
// (or only in the high bit) must not count, wherever they sit relative to those words.
TEST(TextPosition, CountsLineFeedsAmongNearMisses) {
    const std::string bytes = std::string("\n\x8a\x0b\x08\x0a\x00\xff\x7f", 8);
    for (size_t length = 0; length <= 40; ++length) {
        for (size_t phase = 0; phase < bytes.size(); ++phase) {
            std::string text;
            size_t expected = 0;
            for (size_t i = 0; i < length; ++i) {
                const char c = bytes[(i * 5 + phase + i / 3) % bytes.size()];
                text += c;
                if (c == '\n') ++expected;
            }
            EXPECT_EQ(count_line_feeds(text), expected) << "length " << length << " phase " << phase;
        }
    }
    EXPECT_EQ(count_line_feeds(std::string(5000, '\n')), 5000u);
}

TEST(TextPosition, LocatesLineAndColumn) {
    const std::string text = "ab\ncd\n\nxyz";
    const struct {
        size_t count, line, column;
    } cases[] = {{0, 1, 0}, {2, 1, 2}, {3, 2, 0}, {5, 2, 2}, {6, 3, 0}, {7, 4, 0}, {10, 4, 3}};
    for (const auto& c : cases) {
        const TextPosition at = locate(text, c.count);
        EXPECT_EQ(at.line, c.line) << c.count;
        EXPECT_EQ(at.column, c.column) << c.count;
    }
}

}  // namespace
}  // namespace velk
