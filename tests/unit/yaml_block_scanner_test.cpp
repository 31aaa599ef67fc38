#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "formats/yaml/block_scanner.h"
#include "formats/yaml/byte_search.h"
#include "formats/yaml/yaml.h"
#include "yaml_events_check.h"

namespace velk {
namespace {

struct ScanCase {
    std::string yaml;
    bool block_style;  // whether the block scanner takes it
};

// The block scanner gives libyaml's events where it takes a text, and the reader's outcome is
// the same with either scanner.
void expect_like_libyaml(const ScanCase& c) {
    SCOPED_TRACE(c.yaml);
    EXPECT_EQ(yaml::YamlBlockScanner::accepts(c.yaml), c.block_style);
    EXPECT_TRUE(fuzz::block_scanner_matches_libyaml(c.yaml));
    auto scanned = read_yaml(c.yaml, nullptr, YamlScanner::Fastest);
    auto parsed = read_yaml(c.yaml, nullptr, YamlScanner::Libyaml);
    ASSERT_EQ(scanned.ok(), parsed.ok());
    if (parsed.ok()) {
        EXPECT_EQ(scanned.value(), parsed.value());
    } else {
        EXPECT_EQ(scanned.error().message, parsed.error().message);
    }
}

TEST(YamlBlockScanner, TakesThePlainBlockStyle) {
    const ScanCase cases[] = {
        {"a: 1\nb: two\n", true},
        {"# head\n\na:\n  b:\n    c: d\n  # inside\n  e: f\ng: h", true},
        {"items:\n- a\n- b\nnext: 1\n", true},
        {"items:\n  - name: x\n    port: 80\n  - name: y\n", true},
        {"- - 1\n  - 2\n- - 3\n", true},
        {"- a: 1\n  b:\n  - x\n  - y\n  c: 2\n", true},
        {"  a: 1\n  b: 2\n", true},
        {"a:\n    - 1\n    - - 2\n      - k: v\n", true},
        {"empty: []\nnone: {}\nlist:\n- []\n- {}\n", true},
        {"url: http://x:80/a#b\nkey with spaces: value, [not a list]\n-k: -1\n", true},
        {"q: \"a: b # c\"\nr: \"\"\ns: \"it's\"\n", true},
        {"e: \"\\0\\a\\b\\t\\n\\v\\f\\r\\e\\ \\\"\\/\\\\\\N\\_\\L\\P\"\n", true},
        {"u: \"\\x41\\xe9\\u00e9\\u2028\\U0001F600\\x00\"\n", true},
        {"\xc3\xa9t\xc3\xa9: \"\xe2\x9c\x85\"\nk: \xf0\x9f\x98\x80 \xc3\xa9\n", true},
        // Failures of the conversion, placed by libyaml's marks (columns count characters).
        {"\xc3\xa9\xc3\xa9: 99999999999999999999999\n", true},
        {"a: 1\nb:\n  \xc3\xa9: 2\n  x: \"\xc3\xa9\" \n", true},
        {"a: 1\na: 2\n", true},
        {"- x\n- - 99999999999999999999999\n", true},
        // One-line flow sequences.
        {"on:\n  push:\n    branches: [main, 'release/*']\n  types: [ opened , \"synch\\tronize\" ]  # c\n"
         "test: [\"CMD\", \"curl -f\", 'x''y', -1, 2.5, a-b, $HOME, ~/x, \xc3\xa9t\xc3\xa9, +1, (x), _a, "
         ".5]\n"
         "empty: [ ]\n",
         true},
        {"- [a, b]\n- - [c]\n- k: [d]\n", true},
        // Comments after values, trailing spaces, single quotes, a leading document start.
        {"---\na: 1\n", true},
        {"a: 1 # c\nb:  x y   # c: d\nc:   # c\n  d: \"x\"  # c\n  e: 'y' #c\nf: [] # c\ng: x#y  \n", true},
        {"s: 'it''s'\nt: ''\nu: 'a\\n \" # b'\nv: '''' \n", true},
        {"- 'x'\n- \"y\" # c\n- z # c\n-   w  \n", true},
        // Literal and folded block scalars.
        {"a: |\n  line one\n    more: indented # not a comment\n\n  after a gap\nb: 1\n", true},
        {"a: |-\n  stripped\n\n\nb: |+\n  kept\n\n\nc: |\n\n\n  after empty lines\n\n", true},
        {"- |\n  item\n- x: |+\n    in a mapping\n\n  y: 2\n", true},
        {"z:\n- |\n  in an indentless sequence\n- after\n", true},
        {"k:\n  deep: |  # a comment\n      six\n        eight\n  next: 1\n", true},
        {"end: |\n  no line feed", true},
        {"end: |+\n  kept at the end\n\n", true},
        {"a: >\n  one\n  two\n\n  three\n    indented\n  four\n\n\n  five\nb: >-\n  x\n  y\n\nc: >+\n  k\n\n",
         true},
        {"- >\n  folded item\n  text\n-   >\n      \n", false},
        {"- >\n\n  after an empty line\n   more\n  back\n", true},
        // Long lines, read eight bytes at a time, with characters outside ASCII at every offset.
        {"long_key_name: a long plain value \xc3\xa9 with one accent\nother_long_key: \"\xe2\x9c\x85 at the "
         "start\"\n",
         true},
        {"k: 0123456789abcdef\xf0\x9f\x98\x80"
         "0123456789abcdef\n",
         true},
    };
    for (const auto& c : cases) expect_like_libyaml(c);
}

TEST(YamlBlockScanner, LeavesEverythingElseToLibyaml) {
    const ScanCase cases[] = {
        {"", false},
        {"# only a comment\n", false},
        {"plain scalar\n", false},
        {"a: b\n  continued\n", false},  // a multi-line plain scalar
        // A failure of the conversion before the place where the text leaves the style.
        {"a: 99999999999999999999999\n  continued\n", false},
        {"a: x\nb: 99999999999999999999999\nc: 'open\n", false},
        {"- a\n  b\n", false},
        {"a:\nb: 1\n", false},  // a null value
        {"a:\n", false},
        {"a #b: c\n", false},
        {"a: \"x\"# c\n", false},
        {"a: 'x' y\n", false},
        {"a: 'x\n  y'\n", false},
        {"a: 'x''\n", false},
        {"--- a: 1\n", false},
        {"---\n---\na: 1\n", false},
        {"a:\t1\n", false},
        {"a: 1\r\nb: 2\r\n", false},
        {"a: 1\n...\n", false},
        {"a: 1\n---\nb: 2\n", false},
        {"-\n  a: 1\n", false},
        {"a: b: c\n", false},
        {"a: b:\n", false},
        {"a:b: c\n", false},
        {"a: \"x\" y\n", false},
        {"a: \"x\n  y\"\n", false},
        {"a: \"x\\\n  y\"\n", false},
        {"a: \"\\q\"\n", false},      // unknown escape
        {"a: \"\\ud800\"\n", false},  // a surrogate
        {"a: \"\\x4\"\n", false},
        {"a: &x 1\nb: *x\n", false},
        {"a: !!str 1\n", false},
        {"a: |2\n  explicit indentation\n", false},
        {"a: | x\n  y\n", false},
        {"a: |\nb: 1\n", false},
        {"a: |\n  text\n   \n  more\n", false},
        {"a: |\n  text\n\tb\n", false},
        {"a: |\n  \xc2\x85\n", false},
        {"key_longer_than_eight: abcdefghijkl\x7fmnop\n", false},
        {"key_longer_than_eight: abcdefghijklmnopqrst\x01uv\n", false},
        {"a: [1, 2,]\n", false},
        {"a: [[1]]\n", false},
        {"a: [a b]\n", false},
        {"a: [a: b]\n", false},
        {"a: [-]\n", false},
        {"a: [- a]\n", false},
        {"a: [1, {b: 2}]\n", false},
        {"a: [1\n  , 2]\n", false},
        {"a: [*x]\n", false},
        {"a: [!t x]\n", false},
        {"a: [1] x\n", false},
        {"a: [1]]\n", false},
        {"? a\n: b\n", false},
        {"a: 1\n b: 2\n", false},  // between two indentations
        {"a:\n  b: 1\n c: 2\n", false},
        {"a: 1\n- b\n", false},
        {"- a\nb: 1\n", false},
        {"a: x\xc2\x85y\n", false},  // a line break outside ASCII
        {"\xef\xbb\xbf"
         "a: 1\n",
         false},                   // a byte order mark
        {"a: \xc2\x80\n", false},  // a control character
        {std::string("a: 1\n") + std::string(1001, 'k') + ": 2\n", false},
    };
    for (const auto& c : cases) expect_like_libyaml(c);
}

// Lines are read sixteen and eight bytes at a time: a byte that needs a look of its own is found
// at every offset of a long value, in the middle of a run and in the tail after the last run.
TEST(YamlBlockScanner, CharactersThatNeedALookAtEveryOffset) {
    const struct {
        const char* bytes;
        bool block_style;
    } characters[] = {
        {"\xc3\xa9", true}, {"\xf0\x9f\x98\x80", true}, {"\x7f", false}, {"\x01", false},
        {"\t", false},      {"\xc2\x85", false},
    };
    for (const auto& c : characters) {
        for (size_t offset = 0; offset < 48; ++offset) {
            std::string value = "v" + std::string(47, 'x');
            value.insert(offset + 1, c.bytes);
            expect_like_libyaml({"k: " + value + "\nnext: 1\n", c.block_style});
        }
    }
}

// The searches within a line, sixteen bytes at a time, find what a byte at a time finds: over
// every range of texts of a few bytes that matter, with loads that may pass the range's end.
TEST(YamlBlockScanner, LineSearchesMatchTheByteAtATimeOnes) {
    const char alphabet[] = {' ', ' ', ' ', 'x', ':', '#', '"', '\\'};
    uint32_t state = 12345;
    for (int round = 0; round < 40; ++round) {
        std::string text(static_cast<size_t>(round) * 2 + 1, ' ');
        for (char& c : text) {
            state = state * 1103515245u + 12345u;
            c = alphabet[(state >> 16) % sizeof alphabet];
        }
        if (round % 4 == 0) text.replace(0, text.size() / 2, text.size() / 2, ' ');
        const char* p = text.data();
        for (size_t begin = 0; begin <= text.size(); ++begin)
            for (size_t end = begin; end <= text.size(); ++end) {
                EXPECT_EQ(yaml::find_either(p, begin, end, text.size(), ':', '#'),
                          yaml::find_either_bytewise(p, begin, end, ':', '#'))
                    << '"' << text << "\" from " << begin << " to " << end;
                EXPECT_EQ(yaml::find_either(p, begin, end, text.size(), '"', '\\'),
                          yaml::find_either_bytewise(p, begin, end, '"', '\\'))
                    << '"' << text << "\" from " << begin << " to " << end;
                EXPECT_EQ(yaml::skip_spaces(p, begin, end, text.size()),
                          yaml::skip_spaces_bytewise(p, begin, end))
                    << '"' << text << "\" from " << begin << " to " << end;
            }
    }
    // The end of a run of printable ASCII, before a line feed, a control character, DEL or a byte
    // outside ASCII, from every place of texts of up to 80 bytes.
    const char unusual[] = {'\n', '\x01', '\x7f', '\x80', '\xc3', '\xff', '\x1f', ' ', '~'};
    for (size_t size = 0; size <= 80; ++size) {
        for (size_t at = 0; at <= size; ++at)
            for (const char c : unusual) {
                std::string text(size, 'x');
                if (at < size) text[at] = c;
                for (size_t begin = 0; begin <= size; ++begin) {
                    EXPECT_EQ(yaml::printable_ascii_end(text.data(), begin, size),
                              yaml::printable_ascii_end_bytewise(text.data(), begin, size))
                        << "size " << size << ", byte " << int(c) << " at " << at << ", from " << begin;
                }
            }
    }
}

TEST(YamlBlockScanner, EventsAcrossManyBatches) {
    std::string text = "items:\n";
    for (int i = 0; i < 3000; ++i) {
        text += "- name: \"n\\t" + std::to_string(i) + "\"\n  port: " + std::to_string(i) + "\n";
    }
    text += "tail: x";
    expect_like_libyaml({text, true});
}

// A conversion failure ends the reading at the end of some batch, while the text leaves the style
// on the next line, which libyaml reads as the failing scalar's continuation.
TEST(YamlBlockScanner, FailureJustBeforeTheTextLeavesTheStyle) {
    std::string lines;
    for (int n = 0; n < 600; ++n) {
        lines += 'k';
        lines += std::to_string(n);
        lines += ": v\n";
        expect_like_libyaml({lines + "big: 99999999999999999999999\n  continued\n", false});
    }
}

}  // namespace
}  // namespace velk
