// A YAML mark's byte offset: libyaml's line breaks and characters walked back to bytes.
#include <gtest/gtest.h>

#include "formats/yaml/mark_position.h"

namespace {

using velk::yaml::mark_position;
using velk::yaml::YamlMark;

struct MarkCase {
    const char* name;
    std::string_view text;
    // Zero-based line and column; the column counts characters, not bytes.
    YamlMark mark;
    // Counted in bytes from the start of the text, a BOM included: column 1 after a BOM and "a" is
    // 3 + 1 = 4.
    uint64_t offset;
};

TEST(YamlMarkPosition, WalksBreaksAndCharacters) {
    // A break is one to three bytes wide (LF or CR 1, CR LF or NEL 2, LS 3), so the line after "a"
    // and LS starts at 4.
    const MarkCase cases[] = {
        {"first character", "abc", {0, 0}, 0},
        {"line feed", "ab\ncd", {1, 1}, 4},
        {"CR LF is one break", "ab\r\ncd", {1, 1}, 5},
        {"a lone CR breaks", "ab\rcd", {1, 0}, 3},
        {"NEL breaks",
         "a\xc2\x85"
         "b",
         {1, 0},
         3},
        {"LS breaks",
         "a\xe2\x80\xa8"
         "b",
         {1, 0},
         4},
        {"columns count characters",
         "\xc3\xa9\xe2\x82\xac"
         "x",
         {0, 2},
         5},
        {"the BOM is not counted",
         "\xef\xbb\xbf"
         "ab",
         {0, 1},
         4},
        {"a mark past the end gives the end", "ab\n", {3, 4}, 3},
    };
    for (const auto& c : cases) {
        const velk::InputPosition at = mark_position(c.text, c.mark);
        EXPECT_EQ(at.offset, c.offset) << c.name;
        EXPECT_EQ(at.line, c.mark.line + 1) << c.name;
        EXPECT_EQ(at.column, c.mark.column + 1) << c.name;
    }
}

}  // namespace
