/*
 * Feeds JSON texts to json_tree_floor and checks the three figures it returns. The tree figures
 * are measured against the value read_json builds from the same text, with expect_floor_of_tree
 * doing the comparison. The buffer figure is checked against element and member counts worked out
 * by hand. Texts whose brackets don't pair up must give zero in all three figures.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "formats/json/json.h"
#include "formats/json/tree_floor.h"
#include "tree_blocks.h"

namespace velk {
namespace {

using test::expect_floor_of_tree;

// The separator goes before each piece except the first, so "0" three times with "," gives "0,0,0"
// with no trailing comma, which JSON would reject.
std::string repeated(const std::string& piece, size_t times, const std::string& between = "") {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += (i == 0 ? "" : between) + piece;
    return out;
}

// Each of the forty members ends in a comma, which the closing text relies on to stay valid. It
// writes key7 again, so 42 members are written for 41 distinct keys, and the number 0 takes the
// place of an array.
std::string many_keys_then_repeat() {
    std::string text = "{";
    for (int i = 0; i < 40; ++i) text += "\"key" + std::to_string(i) + "\":[1,2],";
    return text + "\"key7\":0,\"key a little longer than inline\":1}";
}

struct FloorCase {
    const char* name;
    std::string text;
    // The floor is the tree's exact block size: nothing in the text can shrink or replace.
    bool exact;
};

const std::vector<FloorCase> kCases = {
    {"scalar", "17", true},
    {"long string", "\"a string longer than fifteen bytes\"", true},
    {"numbers of every form", "[1,-2,2.5,1.0e0,1E+2,0.000]", true},
    {"literals and empty containers", "[true,false,null,[],{}]", true},
    {"nested", "{\"a\":[1,{\"b\":null,\"c\":\"sixteen bytes!!!\"}],\"d\":{}}", true},
    {"long keys", "{\"a key longer than fifteen\":1,\"another key, also long\":[]}", true},
    {"indented", "{\n          \"a\": [\n                1,\n    2\n  ],\r\n\t\"b\" : \"x\"\n}\n", true},
    {"escapes of one byte each", "[\"" + repeated("\\u0041", 16) + "\",\"" + repeated("\\n", 16) + "\"]",
     true},
    {"escaped quotes and backslashes", "[\"\\\\\\\"" + repeated("x", 20) + "\\\\\"]", true},
    {"escapes of several bytes",
     "[\"" + repeated("\\ud83d\\ude00", 4) + "\",\"" + repeated("\\u00e9", 10) + "\"]", false},
    {"a repeated key replaces a large member", "{\"a\":[1,2,3,[4,5]],\"a\":1}", true},
    {"a repeated key among others", "{\"a\":1,\"b\":\"sixteen bytes!!!\",\"a\":[3]}", true},
    {"an escaped key may repeat a plain one", "{\"\\u0061\":[1,2],\"a\":1}", true},
    {"a plain key may be repeated by an escaped one", "{\"a\":[1,2],\"\\u0061\":1}", true},
    {"escaped keys that differ", "{\"\\u0061\":1,\"\\u0062\":2}", false},
    {"repeats in a large object", many_keys_then_repeat(), true},
    {"repeats inside repeated members", "[{\"x\":[1,2],\"x\":{\"y\":1,\"y\":[2,3]}},{\"x\":2,\"x\":[]}]",
     true},
    {"deep nesting", repeated("[", 100) + "\"sixteen bytes!!!\"" + repeated("]", 100), true},
    {"every element of a long array", "[" + repeated("0", 10000, ",") + "]", true},
};

TEST(JsonTreeFloor, NeverExceedsTheTreeTheReaderBuilds) {
    for (const FloorCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Result<Value, FormatError> read = read_json(c.text);
        ASSERT_TRUE(read) << c.text;
        expect_floor_of_tree(json_tree_floor(c.text), read.value(), c.exact);
    }
}

// Each nesting level has one buffer for array elements and one for object members, as large as
// the most children one container at that level collected, repeated keys included, rounded up to
// a power of two as the buffer doubles while it fills.
TEST(JsonTreeFloor, CountsTheLargestContainerOfEachLevel) {
    struct BufferCase {
        const char* text;
        size_t elements;
        size_t members;
    };
    // In "[[[[]]],[1,2,3,4,5]]" the outer array has 2 children, the second level has at most 5,
    // rounded up to 8, the third has 1 and the innermost none, which makes 11 elements.
    const BufferCase cases[] = {
        {"1", 0, 0},
        {"[1,2,3]", 4, 0},
        {"[[1,2,3],[4],[5,6]]", 4 + 4, 0},
        {"[{\"a\":1},[1,2]]", 2 + 2, 1},
        {"[1,2,3,4,5,6,7,8,9]", 16, 0},
        {"{\"x\":1,\"x\":2,\"y\":[1]}", 1, 4},
        {"{\"a\":{\"b\":1,\"c\":2},\"d\":{\"e\":1}}", 0, 2 + 2},
        {"[[[[]]],[1,2,3,4,5]]", 2 + 8 + 1 + 0, 0},
    };
    for (const BufferCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(json_tree_floor(c.text).buffers,
                  c.elements * sizeof(Value) + c.members * sizeof(Object::Member));
    }
}

TEST(JsonTreeFloor, IsZeroWhereBracketsDoNotMatch) {
    // The texts cover brackets left open, closed by the wrong kind or closed once too often, and
    // strings that never end. The last one stops right after a backslash, so no character follows
    // for the escape to take.
    const char* const texts[] = {
        "", "[1,2", "]", "[}", "{\"a\":[1]]", "[\"open string", "[1]]", "[\"escape at the end\\"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const JsonTreeFloor floor = json_tree_floor(text);
        EXPECT_EQ(floor.tree, 0U);
        EXPECT_EQ(floor.tree_on_heap, 0U);
        EXPECT_EQ(floor.buffers, 0U);
    }
}

}  // namespace
}  // namespace velk
