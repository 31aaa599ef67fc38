#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace velk {
namespace {

// The checker takes long ASCII stretches many bytes at a time: a fault must be found wherever it
// sits relative to those blocks, and a valid sequence must pass there.
TEST(Utf8, FaultsAndSequencesAnywhereInLongAsciiText) {
    const struct {
        const char* bytes;
        bool valid;
    } sequences[] = {
        {"\xC3\xA9", true},
        {"\xE2\x82\xAC", true},
        {"\xF0\x9F\x98\x80", true},
        {"\xFF", false},
        {"\x80", false},
        {"\xC0\xAF", false},          // overlong
        {"\xED\xA0\x80", false},      // surrogate
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\xE2\x82", false},          // cut short
    };
    for (const auto& s : sequences) {
        for (size_t at = 0; at <= 140; ++at) {
            for (size_t after : {size_t{0}, size_t{1}, size_t{70}}) {
                const std::string text = std::string(at, 'a') + s.bytes + std::string(after, 'b');
                EXPECT_EQ(is_valid_utf8(text), s.valid) << "at " << at << " after " << after;
            }
        }
    }
}

}  // namespace
}  // namespace velk
