#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/json/block_index.h"
#include "scan_levels_check.h"

namespace velk {
namespace {

using json::BlockIndex;
using json::kBlockBytes;
using json::ScanLevel;

const char* level_name(ScanLevel level) {
    switch (level) {
        case ScanLevel::Bytewise:
            return "bytewise";
        case ScanLevel::Portable:
            return "portable";
        case ScanLevel::Sse2:
            return "sse2";
        case ScanLevel::Avx2:
            return "avx2";
        case ScanLevel::Avx512:
            return "avx512";
    }
    return "?";
}

// The index worked out one byte at a time, the obvious way: a backslash escapes the next byte
// unless it is escaped itself; an unescaped quote opens or closes a string.
std::vector<BlockIndex> reference_index(const std::string& text) {
    const size_t blocks = (text.size() + kBlockBytes - 1) / kBlockBytes;
    std::vector<BlockIndex> index(blocks, BlockIndex{0, 0});
    bool in_string = false;
    bool escape_next = false;
    bool in_word = false;
    for (size_t i = 0; i < blocks * kBlockBytes; ++i) {
        const auto c = static_cast<unsigned char>(i < text.size() ? text[i] : ' ');
        const bool escaped = escape_next;
        escape_next = !escaped && c == '\\';
        const bool quote = c == '"' && !escaped;
        const bool opens = quote && !in_string;
        if (quote) in_string = !in_string;
        const bool inside = in_string || (quote && !opens) ? in_string : false;
        const bool white = c == ' ' || c == '\t' || c == '\n' || c == '\r';
        const bool punctuation = c == '{' || c == '}' || c == '[' || c == ']' || c == ':' || c == ',';
        const bool outside = !in_string && !opens;
        const bool word = outside && !white && !punctuation && !quote;
        const bool simple =
            c == '"' || c == '\\' || c == '/' || c == 'b' || c == 'f' || c == 'n' || c == 'r' || c == 't';
        const uint64_t bit = uint64_t{1} << (i % kBlockBytes);
        BlockIndex& block = index[i / kBlockBytes];
        if (opens || (outside && punctuation) || (word && !in_word)) block.tokens |= bit;
        if ((inside || opens) && (c < 0x20 || (escaped && !simple))) block.trouble |= bit;
        in_word = word;
    }
    return index;
}

// Texts with `piece` put at every position from 0 to 140 of `background`, so that it falls
// at, before and after each block edge, inside strings and between tokens.
std::vector<std::string> placements(const std::string& background, const std::string& piece) {
    std::vector<std::string> texts;
    for (size_t at = 0; at <= 140 && at <= background.size(); ++at)
        texts.push_back(background.substr(0, at) + piece + background.substr(at));
    return texts;
}

const std::string kBackgrounds[] = {
    // Tokens of every kind with short strings between them.
    R"({"key": [1, -2.5e3, "v\"al", true, null, {"n": "x\\"}], "other": "more text here", "z": [false]})"
    R"( {"again": [10, 20, "\\\"", "tail"]})",
    // One long string.
    "\"" + std::string(150, 'a') + "\"",
    // Mostly white space.
    std::string(70, ' ') + "[\n\t\r" + std::string(70, ' ') + "]",
};

const std::string kPieces[] = {
    "\"",
    "\\",
    "\\\\",
    "\\\\\\",
    "\\\\\\\\\\",
    "\\\"",
    "\\u00e9",
    "\\x",
    "\xC3\xA9",
    "\xE2\x82\xAC",
    "\xF0\x9F\x98\x80",
    "\xFF",
    "\x80",
    "\x01",
    "\t",
    "\n",
    "{",
    "]",
    ",",
    ":",
    "12",
    "true",
    "a b",
};

TEST(JsonBlockIndex, EveryLevelMatchesTheByteByByteReference) {
    for (const std::string& background : kBackgrounds) {
        for (const std::string& piece : kPieces) {
            for (const std::string& text : placements(background, piece)) {
                const std::vector<BlockIndex> expected = reference_index(text);
                for (ScanLevel level : fuzz::runnable_scan_levels()) {
                    if (level == ScanLevel::Bytewise) continue;
                    const std::vector<BlockIndex> got = fuzz::index_of(text, level);
                    ASSERT_TRUE(fuzz::same_index(got, expected)) << level_name(level) << " on: " << text;
                }
            }
        }
    }
}

// The brackets a stretch opens and closes, counted one byte at a time as the reference index
// tells strings, with or without its first byte escaped.
TEST(JsonBlockIndex, EveryLevelCountsBracketsAsTheByteByByteReference) {
    for (const std::string& background : kBackgrounds) {
        for (const std::string& piece : kPieces) {
            for (const std::string& text : placements(background, piece)) {
                for (const bool escaped_first : {false, true}) {
                    json::BracketCounts expected;
                    bool in_string = false;
                    bool escape_next = escaped_first;
                    for (const char c : text) {
                        const bool escaped = escape_next;
                        escape_next = !escaped && c == '\\';
                        if (c == '"' && !escaped) in_string = !in_string;
                        const bool open = c == '[' || c == '{';
                        const bool close = c == ']' || c == '}';
                        expected.opens += open ? 1 : 0;
                        expected.closes += close ? 1 : 0;
                        expected.opens_outside += open && !in_string ? 1 : 0;
                        expected.closes_outside += close && !in_string ? 1 : 0;
                    }
                    std::string padded = text;
                    padded.resize((text.size() + kBlockBytes - 1) / kBlockBytes * kBlockBytes, ' ');
                    for (ScanLevel level : fuzz::runnable_scan_levels()) {
                        json::IndexCarry carry;
                        carry.escapes_next = escaped_first ? 1 : 0;
                        json::BracketCounts got;
                        json::count_brackets_for(level)(padded.data(), padded.size() / kBlockBytes, carry,
                                                        got);
                        SCOPED_TRACE(testing::Message() << level_name(level) << " on: " << text);
                        EXPECT_EQ(got.opens, expected.opens);
                        EXPECT_EQ(got.closes, expected.closes);
                        EXPECT_EQ(got.opens_outside, expected.opens_outside);
                        EXPECT_EQ(got.closes_outside, expected.closes_outside);
                        EXPECT_EQ(carry.in_string != 0, in_string);
                    }
                }
            }
        }
    }
}

TEST(JsonBlockIndex, EveryByteValueIsClassedAsTheReferenceClassesIt) {
    for (int value = 0; value < 256; ++value) {
        const std::string byte(1, static_cast<char>(value));
        // Between tokens, inside a string and right after a backslash in one.
        for (const std::string& background : {std::string("[1, ") + byte + " 2, " + byte + byte + "x]",
                                              "\"a" + byte + "b\\" + byte + "\"" + byte}) {
            for (const std::string& text : placements(std::string(70, ' '), background)) {
                const std::vector<BlockIndex> expected = reference_index(text);
                for (ScanLevel level : fuzz::runnable_scan_levels()) {
                    if (level == ScanLevel::Bytewise) continue;
                    ASSERT_TRUE(fuzz::same_index(fuzz::index_of(text, level), expected))
                        << level_name(level) << " on byte " << value;
                }
            }
        }
    }
}

TEST(JsonBlockIndex, CarriesStringsAndEscapesFromOneCallToTheNext) {
    // A backslash run and a string that run across the edge between two calls.
    std::string text(kBlockBytes * 3, ' ');
    text.replace(kBlockBytes - 3, 8, "\"ab\\\\\\\"c");
    text.replace(2 * kBlockBytes + 4, 3, "\", ");
    for (ScanLevel level : fuzz::runnable_scan_levels()) {
        if (level == ScanLevel::Bytewise) continue;
        SCOPED_TRACE(level_name(level));
        const std::vector<BlockIndex> whole = fuzz::index_of(text, level);
        json::IndexCarry carry;
        std::vector<BlockIndex> parts(3);
        for (size_t b = 0; b < 3; ++b)
            json::index_blocks_for(level)(text.data() + b * kBlockBytes, 1, carry, &parts[b]);
        EXPECT_TRUE(fuzz::same_index(parts, whole));
        EXPECT_EQ(whole[2].tokens, uint64_t{1} << 5);  // only the comma after the closing quote
    }
}

TEST(JsonBlockIndex, BestLevelIsRunnableAndForcingIsUndone) {
    EXPECT_NE(json::index_blocks_for(json::best_scan_level()), nullptr);
    {
        fuzz::ForcedScanLevel forced(ScanLevel::Bytewise);
        EXPECT_EQ(json::active_scan_level(), ScanLevel::Bytewise);
    }
    EXPECT_EQ(json::active_scan_level(), json::best_scan_level());
}

// JSON texts, valid and not, whose arrays and objects the reads check without building them.
const std::string kDocuments[] = {
    "{}",
    "[]",
    "[1,-2.5e3,0,-0.0e-7,true,false,null,\"s\"]",
    R"({"a":{"b":[{"c":"\"q\\"}]},"e":[]})",
    R"(["\u00e9\ud83d\ude00","\n\t\/\b\f\r","\\\\\"","é€😀"])",
    "[1e999999999999]",
    "[1e400,1.5]",
    "[1,]",
    "{\"a\":1,}",
    "{\"a\" 1}",
    "{\"a\":1 \"b\":2}",
    "{\"a\"::1}",
    "{1:2}",
    "{\"a\":}",
    "[1 2]",
    "[01]",
    "[1.]",
    "[1.e5]",
    "[-]",
    "[- 1]",
    "[tru]",
    "[truex]",
    "[nul,1]",
    "[True]",
    "[\"\\x\"]",
    "[\"\\u12\"]",
    "[\"\\u12G4\"]",
    "[\"\\ud800\"]",
    "[\"\\ud800\\u0041\"]",
    "[\"\\udc00\"]",
    "[\"a\x01"
    "b\"]",
    "[\"tab\there\"]",
    "[\"line\nbreak\"]",
    "[}",
    "{]",
    "[1]]",
    "[[1]",
    "[\"unterminated",
    "[\"ends in a backslash\\",
    "[1,\x01]",
    "[\\]",
    "[\x80]",
    "[\"a\"\\\"b\"]",
    "[1\"a\"]",
    "[\"a\"\"b\"]",
    "[\"a\"x]",
    "[:]",
    "[,]",
    "{,}",
    "{\"a\":1}x",
    "[1]  \x01",
    "[1,{\"a\":[true,{\"b\":null}]},\"x\"",
    std::string(126, '[') + std::string(126, ']'),
    std::string(127, '[') + std::string(127, ']'),
    std::string(128, '[') + std::string(128, ']'),
    std::string(125, '[') + "{\"a\":[1]}" + std::string(125, ']'),
};

// Each document as the whole text, and as the unselected value of a member beside a selected
// one; leading white space moves it across the block edges.
std::vector<std::string> framings(const std::string& document) {
    std::vector<std::string> texts;
    for (size_t shift : {0u, 1u, 31u, 33u, 63u, 64u, 65u, 127u}) {
        const std::string pad(shift, ' ');
        texts.push_back(pad + document);
        texts.push_back("{\"k\":1," + pad + "\"x\":" + document + "}");
        texts.push_back("{\"a\":[{\"b\":2,\"y\":" + pad + document + "}]}");
    }
    return texts;
}

TEST(JsonBlockIndex, ReadsAreTheSameWithAndWithoutTheIndex) {
    for (const std::string& document : kDocuments) {
        for (const std::string& text : framings(document)) ASSERT_TRUE(fuzz::scan_levels_agree(text)) << text;
    }
}

// Objects the selection routes through (the root, with keys "k" and "a", and the elements of "a"),
// valid and not: keys with escapes, kept and unwanted values of every kind, failures inside a kept
// value, in a key and between members.
const std::string kRoutedObjects[] = {
    R"({"k":1,"x":2})",
    R"({ "k" : "v" , "a" :[ {"b" : 1 } ] , "y" : [ ] })",
    R"({"\u006b":1,"\u0061":[{"\u0062":true}]})",
    R"({"k\"":1,"k":2,"k\\":3,"k\/":4})",
    R"({"k":1,"k":[2]})",
    R"({"k":[1,2,{"z":"}"}],"y":"{\"k\":3}","a":[{"b":"]"},{"c":{"d":{"e":[]}}}]})",
    R"({"k":1e5,"y":-0.5E-3,"z":12345678901234567890,"w":null,"v":false})",
    R"({"a":[{"c":{"d":1,"f":2}},{"b":2,"g":{}}],"k":{"z":[]}})",
    "{ }",
    "{\"k\":\"\x01\"}",
    "{\"k\":\"a\",\"y\":\"\x01\"}",
    "{\"y\":\"\x01\",\"k\":1}",
    "{\"k\x01\":1}",
    R"({"k\q":1})",
    R"({"k\u00":1})",
    R"({"k":1,})",
    R"({"k" 1})",
    R"({"k"::1})",
    R"({"k":})",
    R"({"y":})",
    R"({"k":1 "y":2})",
    R"({"k":1,"y":01})",
    R"({"k":01})",
    R"({"k":tru})",
    R"({"k":1x,"y":2})",
    R"({"k":truex})",
    R"({"y":1se,"z":null})",
    R"({"k":-0.5E3e,"y":2})",
    R"({"y":nul,"k":1})",
    R"({"k":1,"y":1.})",
    R"({"a":[{"b":1,"c":{"d":[1],"e":x}}]})",
    R"({"a":[{"b":[1,]}]})",
    R"({"k":1)",
    R"({"k":"abc)",
    R"({"y":{"z":1},"k":[)",
    R"({"k":1}})",
    R"({"k":1}x)",
    R"({1:2})",
    R"({"k":1,2})",
    R"({"k":1,"y"})",
    R"({"k":[1e999999999999]})",
    R"({"y":[1e400],"k":1})",
};

TEST(JsonBlockIndex, ObjectsAlongARouteReadTheSameWithAndWithoutTheIndex) {
    const std::string long_member = "\"pad\":\"" + std::string(70, 'p') + "\",";
    for (const std::string& document : kRoutedObjects) {
        std::vector<std::string> texts;
        for (size_t shift : {0u, 1u, 63u}) texts.push_back(std::string(shift, ' ') + document);
        // Members that start in a later block than the object does.
        const std::string members = document.substr(1);
        texts.push_back(std::string("{").append(long_member).append(members));
        texts.push_back(std::string("{").append(60, ' ').append(members));
        for (const std::string& text : texts) ASSERT_TRUE(fuzz::scan_levels_agree(text)) << text;
    }
}

TEST(JsonBlockIndex, NumbersOfEveryLengthEndAsTheByteByByteWalkEndsThem) {
    // Digits are taken eight at a time: the byte after them is placed at every place in a run of
    // eight, and is a byte next to the digits in value (':' and '/'), one with the high half of a
    // digit (';' to '?'), one that carries when six is added to it, or what may follow a number.
    const std::string followers[] = {",", "]",    " ",    ":",  "/",  ";", "<",    "?",
                                     "x", "\xB5", "\xFA", ".5", "e3", "-", "\"a\""};
    for (size_t length = 1; length <= 21; ++length) {
        std::string digits;
        for (size_t i = 0; i < length; ++i) digits += static_cast<char>('0' + (i * 7 + 1) % 10);
        for (const std::string& follower : followers) {
            for (const std::string& number : {digits, "0" + digits, "-" + digits}) {
                const std::string text = "{\"k\":1,\"x\":[" + number + follower + ",2]}";
                ASSERT_TRUE(fuzz::scan_levels_agree(text)) << text;
            }
        }
    }
}

TEST(JsonBlockIndex, NumbersWithSignsFractionsAndManyDigitsReadAsTheByteByByteWalkReadsThem) {
    const std::string many_nines(310, '9');
    const std::string numbers[] = {"-",
                                   "-0",
                                   "-01",
                                   "-0.5",
                                   "0.",
                                   "0.x",
                                   "1.",
                                   "1.5.5",
                                   "-12.25",
                                   "1.5e3",
                                   "1.5E+3",
                                   "2.5e",
                                   "12345678.123456789",
                                   "-.5",
                                   "00.5",
                                   many_nines.substr(0, 300),
                                   many_nines.substr(0, 301),
                                   many_nines.substr(0, 308),
                                   many_nines.substr(0, 309),
                                   many_nines + ".5",
                                   "-" + many_nines};
    for (const std::string& number : numbers) {
        for (const char* follower : {",", "]", "x", " "}) {
            const std::string text = "{\"k\":1,\"x\":[" + number + follower + ",2]}";
            ASSERT_TRUE(fuzz::scan_levels_agree(text)) << text;
        }
    }
}

TEST(JsonBlockIndex, LongUnselectedValuesReadTheSameWithAndWithoutTheIndex) {
    // Longer than the most blocks indexed at once, with a failure placed late in it.
    std::string items;
    for (int i = 0; i < 200; ++i)
        items += std::string(i == 0 ? "" : ",") + "{\"name\":\"item\\\"" + std::to_string(i) +
                 "\",\"v\":[1,2.5,null]}";
    const std::string valid = "{\"k\":1,\"x\":[" + items + "]}";
    EXPECT_TRUE(fuzz::scan_levels_agree(valid));
    for (const char* fault : {"\"\\q\"", "01", "[1,]", "\"\x02\""}) {
        std::string invalid = valid;
        invalid.insert(invalid.size() - 40, std::string(fault) + ",");
        EXPECT_TRUE(fuzz::scan_levels_agree(invalid)) << fault;
        fuzz::ForcedScanLevel best(json::best_scan_level());
        EXPECT_FALSE(is_json(invalid)) << fault;
    }
}

}  // namespace
}  // namespace velk
