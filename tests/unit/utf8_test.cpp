#include "text/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "text/utf8_avx2.h"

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

// Every byte pair after each lead byte, and the third and fourth bytes that matter, placed
// where a 32-byte block begins and ends: the vector check answers as the bytewise one does.
TEST(Utf8, VectorCheckAgreesWithTheBytewiseOneOnEverySequenceStart) {
    const Utf8Check avx2 = avx2_utf8_check();
    if (avx2 == nullptr) GTEST_SKIP() << "no AVX2 on this processor";
    const std::vector<uint8_t> later = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F,
                                        0xA0, 0xBF, 0xC0, 0xC2, 0xE0, 0xF0, 0xFF};
    std::vector<std::string> sequences;
    for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
        for (unsigned second = 0; second <= 0xFF; ++second) {
            std::string two{static_cast<char>(lead), static_cast<char>(second)};
            sequences.push_back(two);
            if (lead < 0xE0) continue;
            for (uint8_t third : later) {
                sequences.push_back(two + static_cast<char>(third));
                if (lead >= 0xF0) sequences.push_back(two + static_cast<char>(third) + '\x80');
            }
        }
    }
    size_t mismatches = 0;
    for (const std::string& sequence : sequences) {
        for (size_t at :
             {size_t{0}, size_t{28}, size_t{29}, size_t{30}, size_t{31}, size_t{32}, size_t{61}}) {
            for (size_t after : {size_t{0}, size_t{40}}) {
                const std::string text = std::string(at, 'a') + sequence + std::string(after, 'b');
                if (avx2(text) != is_valid_utf8_bytewise(text)) {
                    if (++mismatches <= 5)
                        ADD_FAILURE() << "at " << at << " after " << after << " bytes "
                                      << testing::PrintToString(sequence);
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0u);
}

// Valid multi-byte text with one byte changed at random: both checks give the same answer.
TEST(Utf8, VectorCheckAgreesWithTheBytewiseOneOnDamagedText) {
    const Utf8Check avx2 = avx2_utf8_check();
    if (avx2 == nullptr) GTEST_SKIP() << "no AVX2 on this processor";
    const char* pieces[] = {
        "a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xED\x9F\xBF", "\xF4\x8F\xBF\xBF", " "};
    std::mt19937 random(12345);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const size_t length = random() % 160;
        while (text.size() < length) text += pieces[random() % std::size(pieces)];
        ASSERT_TRUE(avx2(text)) << testing::PrintToString(text);
        if (!text.empty() && round % 4 != 0) text[random() % text.size()] = static_cast<char>(random() % 256);
        ASSERT_EQ(avx2(text), is_valid_utf8_bytewise(text)) << testing::PrintToString(text);
    }
}

}  // namespace
}  // namespace velk
