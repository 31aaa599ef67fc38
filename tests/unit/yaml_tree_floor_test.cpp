#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/yaml/block_scanner.h"
#include "formats/yaml/tree_floor.h"
#include "formats/yaml/yaml.h"
#include "tree_blocks.h"

namespace velk {
namespace {

using test::expect_floor_of_tree;

constexpr size_t kValue = sizeof(Value);
constexpr size_t kMember = sizeof(Object::Member);

std::string many_keys_then_repeat() {
    std::string text;
    for (int i = 0; i < 40; ++i) text += "key" + std::to_string(i) + ": [1, 2]\n";
    return text + "key7: 0\na key a little longer than inline: 1\n";
}

std::string long_sequence() {
    std::string text;
    for (int i = 0; i < 5000; ++i) text += "- " + std::to_string(i) + "\n";
    return text;
}

std::string deep_nesting(int levels) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += std::string(2 * static_cast<size_t>(i), ' ') + "k:\n";
    return text + std::string(2 * static_cast<size_t>(levels), ' ') + "- sixteen bytes!!!\n";
}

struct FloorCase {
    const char* name;
    std::string text;
    // The floor is the tree's exact block size: the text is in the block scanner's style to its
    // end, and nothing in it is replaced.
    bool exact;
};

const std::vector<FloorCase> kCases = {
    // In the block scanner's style throughout.
    {"long plain string", "a: a plain string longer than fifteen bytes\n", true},
    {"plain scalars of every form",
     "- 12345678901234567890\n- -1234567890123456789\n- 0.0000000000000000001\n"
     "- 0x0123456789abcdef\n- null\n- true\n- ~\n- .inf\n- 00000000000000000017\n",
     true},
    {"nested", "a:\n  - 1\n  - b: null\n    c: sixteen bytes!!!\nd: {}\n", true},
    {"long keys", "a key longer than fifteen: 1\nanother key, also long: []\n", true},
    {"indentless sequence of mappings",
     "items:\n- kind: Deployment\n  name: web-000001-long-name\n- kind: Service\n", true},
    {"quoted scalars", "a: \"escapes \\n\\t\\u00e9 decoded to fewer bytes\"\nb: 'it''s quoted, and long'\n",
     true},
    {"block scalars",
     "a: |\n  two lines\n  of literal text\nb: >-\n  folded\n  into one line\nc: |+\n  kept\n\n", true},
    {"flow sequence of words", "tags: [alpha, \"quoted and long enough\", 'single', 123456789012345678]\n",
     true},
    {"comments and a document start", "---\n# a comment\na: 1  # after a value\n\nb: text\n", true},
    {"multibyte text", "name: \xc3\xa9t\xc3\xa9 \xe2\x82\xac and more text\n", true},
    {"a repeated key replaces a large member", "a:\n- 1\n- [4, 5]\n- a string longer than fifteen\na: 1\n",
     true},
    {"repeats in a large mapping", many_keys_then_repeat(), true},
    {"repeats inside repeated members", "- x: [1, 2]\n  x:\n    y: 1\n    y: [2, 3]\n- x: 2\n  x: []\n",
     true},
    {"deep nesting", deep_nesting(100), true},
    {"every item of a long sequence", long_sequence(), true},
    // Texts that leave the style, at once or on their last lines: what the block scanner's
    // events built before stays in the tree libyaml's read builds.
    {"a scalar document", "a plain string longer than fifteen bytes\n", false},
    {"an anchor and alias at the end", "- a string longer than fifteen\n- &x [1, 2]\n- *x\n", false},
    {"a tag at the end", "a: sixteen bytes long!!\nb: !!str tagged\n", false},
    {"a flow mapping at the end", "a: [1, 2]\nb: {c: 1, d: a string in a flow map}\n", false},
    {"a multi-line plain scalar", "a: the first line of a long\n  plain scalar continued\n", false},
    {"an explicit key", "a: 1\n? b\n: 2\n", false},
    {"a merge key", "base: &base\n  x: 1\nuse:\n  <<: *base\n  y: a string longer than fifteen\n", false},
};

TEST(YamlTreeFloor, NeverExceedsTheTreeTheReaderBuilds) {
    for (const FloorCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Result<Value, FormatError> read = read_yaml(c.text);
        ASSERT_TRUE(read) << read.error().message;
        EXPECT_EQ(c.exact, yaml::YamlBlockScanner::accepts(c.text))
            << "the case is in the style, or not, as named";
        expect_floor_of_tree(yaml_tree_floor(c.text), read.value(), c.exact);
    }
}

// Each nesting level has one buffer for sequence items and one for mapping members, as large as
// the most children one collection at that level collected, repeated keys included, rounded up
// to a power of two as the buffer doubles while it fills.
TEST(YamlTreeFloor, CountsTheLargestCollectionOfEachLevel) {
    struct BufferCase {
        const char* text;
        size_t items;
        size_t members;
    };
    const BufferCase cases[] = {
        {"1\n", 0, 0},
        {"- 1\n- 2\n- 3\n", 4, 0},
        {"- [1, 2, 3]\n- [4]\n- [5, 6]\n", 4 + 4, 0},
        {"- a: 1\n- [1, 2]\n", 2 + 2, 1},
        {"x: 1\nx: 2\ny: [1]\n", 1, 4},
        {"a:\n  b: 1\n  c: 2\nd:\n  e: 1\n", 0, 2 + 2},
    };
    for (const BufferCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(yaml_tree_floor(c.text).buffers, c.items * kValue + c.members * kMember);
    }
}

// Where the reader stops building from the block scanner's events (the text leaves the style, or
// a value fails to convert), it has held what those events built, repeated keys included, even
// when what it reads in the end holds less, or fails.
TEST(YamlTreeFloor, CountsWhatTheReaderHeldWhereItStopped) {
    struct HeldCase {
        const char* name;
        std::string text;
        size_t tree;
        size_t buffers;
    };
    const std::string kLong = "a string of more than fifteen bytes";
    const HeldCase cases[] = {
        // Member a's sequence is held until the mapping ends, which only libyaml's read sees;
        // the key of the line that leaves the style has no member yet.
        {"a replaced member before the style ends", "a: [1, 2, 3]\na: &x 1\n", 3 * kValue,
         kMember + 4 * kValue},
        // A second document start leaves the style; libyaml's read then fails on it.
        {"the first of two documents", "a: " + kLong + "\n---\nb: 2\n", kLong.size(), kMember},
        // The conversion fails on the integer; the sequence before it is held, in its buffer.
        {"an integer out of range", "- " + kLong + "\n- 123456789012345678901234567890\n- 1\n", kLong.size(),
         kValue},
        // The builder refuses the 129th level: the 128 above it hold nothing yet.
        {"nesting too deep", deep_nesting(129), 0, 0},
    };
    for (const HeldCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TreeFloor floor = yaml_tree_floor(c.text);
        EXPECT_EQ(floor.tree, c.tree);
        EXPECT_EQ(floor.buffers, c.buffers);
    }
}

}  // namespace
}  // namespace velk
