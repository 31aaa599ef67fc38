#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/toml/toml.h"
#include "formats/toml/tree_floor.h"
#include "tree_blocks.h"

namespace velk {
namespace {

using test::expect_floor_of_tree;

constexpr size_t kValue = sizeof(Value);
constexpr size_t kMember = sizeof(Object::Member);
// What each member of a table of 17 or more holds in the table's key index, at least: four slots
// of a member position.
constexpr size_t kIndexEntry = 4 * sizeof(uint32_t);

struct FloorCase {
    const char* name;
    std::string text;
    // The floor is the tree's exact block size: nothing in the text has a decoded size the pass
    // can only bound.
    bool exact;
};

std::string keys(int count, const std::string& prefix = "key") {
    std::string text;
    for (int i = 0; i < count; ++i) text += prefix + std::to_string(i) + " = " + std::to_string(i) + "\n";
    return text;
}

// Texts with no array of tables and no table of 17 members or more: what the reader holds when
// the text ends is the tree it then builds.
const std::vector<FloorCase> kCases = {
    {"scalars of every kind", "a = 1\nb = -2.5\nc = true\nd = inf\ne = nan\nf = 0x1F\ng = 1_000\n", true},
    {"long strings and keys",
     "\"a key longer than fifteen\" = 'a literal longer than fifteen'\nb = \"short\"\n", true},
    {"escapes", "a = \"\\u00e9\\t\\n and some more text\"\n\"k\\u0065y with escapes, long\" = 1\n", true},
    {"multi-line strings",
     "a = \"\"\"\nfirst line \\\n    joined to this one\"\"\"\nb = '''\nkept\n  as it is'''\n", true},
    {"date-times",
     "a = 1979-05-27T07:32:00Z\nb = 1979-05-27\nc = 07:32:00\nd = 1979-05-27 07:32:00.5-07:00\n", true},
    {"arrays",
     "a = [1, 2, 3]\nb = [[1, 2], [\"a string longer than 15\"], []]\nc = [\n  1, # a comment\n  2,\n]\n",
     true},
    {"inline tables", "p = {x = 1, y = 'a string longer than fifteen', z = {w = [1, 2]}}\nq = {}\n", true},
    {"dotted keys", "a.b.c = 1\na.b.d = 'a string longer than fifteen'\na.e = 2\n", true},
    {"dotted keys in inline tables", "p = {a.b = 1, a.c = 2, d = 3}\n", true},
    {"headers", "[a.b]\nx = 1\n[a]\ny = 2\n[c]\n[\"quoted header, long enough\".d]\nz = 3\n", true},
    {"comments and blank lines", "# head\n\na = 1 # after\n\n[t] # after a header\n  b = 2\r\n", true},
    {"a table of sixteen members", keys(16), true},
    {"a byte order mark",
     "\xEF\xBB\xBF"
     "a = 'a string longer than fifteen'\n",
     true},
};

TEST(TomlTreeFloor, NeverExceedsTheTreeTheReaderBuilds) {
    for (const FloorCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Result<Value, FormatError> read = read_toml(c.text);
        ASSERT_TRUE(read) << read.error().message;
        expect_floor_of_tree(toml_tree_floor(c.text), read.value(), c.exact);
    }
}

// What the reader holds beside the tree until the text ends: the finished elements of each array
// of tables apart, and an index of the keys of each large table. And where it fails, what it read before.
TEST(TomlTreeFloor, CountsWhatTheReaderHolds) {
    struct HeldCase {
        const char* name;
        std::string text;
        size_t tree;
    };
    const std::string kLong = "a string longer than fifteen";
    const HeldCase cases[] = {
        // Three elements: the first two finished, one member each; the last still open.
        {"an array of tables", "[[t]]\nx = 1\n[[t]]\nx = 2\n[[t]]\nx = 3\ny = 4\n",
         kMember + 2 * kMember + 2 * kMember + 2 * kValue},
        // Headers below an element reach only the last one.
        {"tables below the elements of an array", "[[t]]\n[t.u]\nx = 1\n[[t]]\n[t.u]\nx = 2\n",
         kMember + (kMember + kMember) + (kMember + kMember) + kValue},
        {"a table of seventeen members", keys(17), 17 * kMember + 17 * kIndexEntry},
        // The reader fails on the second line, having read the first.
        {"a repeated key", "a = '" + kLong + "'\na = 1\nb = '" + kLong + "'\n", kMember + kLong.size()},
        {"a table defined twice", "[t]\nx = '" + kLong + "'\n[t]\ny = 1\n", kMember + kMember + kLong.size()},
        {"a dotted key into a defined table", "[a.b]\n[a]\nb.c = 1\n", kMember + kMember},
        {"a value that does not read", "a = [1, 2, 3]\nb = 1979-13-01\nc = 1\n", kMember + 3 * kValue},
        {"an integer out of range", "a = 1\nb = 9223372036854775808\n", kMember},
        // The items of the arrays being read stay in the reader's stack of items.
        {"an array that does not read", "a = [1, 2, 3, x]\n", 3 * kValue},
        {"nested arrays that do not read", "a = [[1, 2], [3, '" + kLong + "'",
         (2 * kValue + kValue) + (2 * kValue + kLong.size())},
    };
    for (const HeldCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toml_tree_floor(c.text).tree, c.tree);
    }
}

}  // namespace
}  // namespace velk
