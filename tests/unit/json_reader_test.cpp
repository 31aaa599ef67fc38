/*
 * Checks the JSON reader in three ways of use: reading a whole text, reading with a selection that
 * leaves out or stubs unwanted places, and reading a text that arrives in pieces. A shared table
 * of bad inputs with exact messages drives the plain failure test and is reused by the arriving
 * and selective tests, where a whole, unfiltered or equally filtered read serves as the reference.
 * CutFeed plays the part of the source that delivers the pieces, and the cut helpers choose where
 * they end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "formats/json/block_index.h"
#include "formats/json/json.h"
#include "test_helpers.h"

namespace velk {
namespace {

using namespace velk::test;

// The text is a std::string because one input holds a zero byte, which a C string would end at,
// and another is built from 400 zeros.
struct FailureCase {
    std::string text;
    const char* message;
};

// One case per description, plus the places where the position rule has a corner.
const FailureCase kFailures[] = {
    {"", "EOF while parsing a value at line 1 column 0"},
    {"  \n ", "EOF while parsing a value at line 2 column 1"},
    {"[1,", "EOF while parsing a value at line 1 column 3"},
    {"{\"a\":", "EOF while parsing a value at line 1 column 5"},
    {"{\"a\":1,", "EOF while parsing a value at line 1 column 7"},
    {"-", "EOF while parsing a value at line 1 column 1"},
    {"1.", "EOF while parsing a value at line 1 column 2"},
    {"1e+", "EOF while parsing a value at line 1 column 3"},
    {"tr", "EOF while parsing a value at line 1 column 2"},
    {"[", "EOF while parsing a list at line 1 column 1"},
    {"[1", "EOF while parsing a list at line 1 column 2"},
    {"[[]\n", "EOF while parsing a list at line 2 column 0"},
    {"{", "EOF while parsing an object at line 1 column 1"},
    {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
    {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
    {"\"abc", "EOF while parsing a string at line 1 column 4"},
    {"\"ab\\", "EOF while parsing a string at line 1 column 4"},
    {"\"\\ud800", "EOF while parsing a string at line 1 column 7"},
    {"{\"a\" 1}", "expected `:` at line 1 column 6"},
    {"[1 2]", "expected `,` or `]` at line 1 column 4"},
    {"[1:2]", "expected `,` or `]` at line 1 column 3"},
    {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
    {"tru!", "expected ident at line 1 column 4"},
    {"nULL", "expected ident at line 1 column 2"},
    {"fals", "EOF while parsing a value at line 1 column 4"},
    {"True", "expected value at line 1 column 1"},
    {"[1,\n  x]", "expected value at line 2 column 3"},
    {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
    {"\f1", "expected value at line 1 column 1"},
    {"+1", "expected value at line 1 column 1"},
    {".5", "expected value at line 1 column 1"},
    {"[,1]", "expected value at line 1 column 2"},
    {"[1,,2]", "expected value at line 1 column 4"},
    {"\"\\x\"", "invalid escape at line 1 column 3"},
    {"\"\\U0041\"", "invalid escape at line 1 column 3"},
    {"01", "invalid number at line 1 column 2"},
    {"-01", "invalid number at line 1 column 3"},
    {"[-]", "invalid number at line 1 column 3"},
    {"-a", "invalid number at line 1 column 2"},
    {"[1.]", "invalid number at line 1 column 4"},
    {"[1.e5]", "invalid number at line 1 column 4"},
    {"[1e]", "invalid number at line 1 column 4"},
    {"[1e+-1]", "invalid number at line 1 column 5"},
    {"1e400", "number out of range at line 1 column 5"},
    {"[-1.5e309]", "number out of range at line 1 column 9"},
    {"1" + std::string(400, '0'), "number out of range at line 1 column 401"},
    // An exponent beyond 32 bits is found at the digit that overflows it.
    {"[1e99999999999999]", "number out of range at line 1 column 13"},
    {"\"\\udc00\"", "invalid unicode code point at line 1 column 7"},
    {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
    {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
    {std::string("\"a\0\"", 4),
     "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
    {"{1:2}", "key must be a string at line 1 column 2"},
    {"{\"a\":1,,}", "key must be a string at line 1 column 8"},
    {"{,}", "key must be a string at line 1 column 2"},
    {"{'a':1}", "key must be a string at line 1 column 2"},
    {"\"\\ud800\"", "lone leading surrogate in hex escape at line 1 column 8"},
    {"\"\\ud800\\n\"", "lone leading surrogate in hex escape at line 1 column 9"},
    {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
    {"[1,]", "trailing comma at line 1 column 4"},
    {"[1,\n]", "trailing comma at line 2 column 1"},
    {"{\"a\":1,}", "trailing comma at line 1 column 8"},
    {"1 2", "trailing characters at line 1 column 3"},
    {"[]]", "trailing characters at line 1 column 3"},
    {"{} x", "trailing characters at line 1 column 4"},
    {"\"\\u12", "unexpected end of hex escape at line 1 column 5"},
    {"\"\\u12\"", "unexpected end of hex escape at line 1 column 6"},
    {"\"\\uqqqq\"", "unexpected end of hex escape at line 1 column 4"},
    {"\"\\ud800\\u12\"", "unexpected end of hex escape at line 1 column 12"},
    {"\xC3\xA9", "expected value at line 1 column 1"},
    {"[\"\xC3\xA9\" x]", "expected `,` or `]` at line 1 column 7"},
};

TEST(JsonReader, FailureDescriptionsAndPositions) {
    for (const auto& c : kFailures) {
        auto result = read_json(c.text);
        ASSERT_FALSE(result) << "accepted: " << c.text;
        EXPECT_EQ(result.error().message, c.message) << "input: " << c.text;
        // is_json must refuse whatever read_json refuses; it is checked on the same inputs so that
        // the two cannot drift apart.
        EXPECT_FALSE(is_json(c.text)) << "input: " << c.text;
    }
}

// Depth 2 gives "[[]]". The result is balanced, so a failure on it comes from the depth and not
// from a missing bracket.
std::string nested_arrays(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonReader, AtMost127ContainersOpenAtOnce) {
    EXPECT_TRUE(read_json(nested_arrays(127)));
    EXPECT_TRUE(is_json(nested_arrays(127)));
    // The second text never closes its brackets, yet the expected failure is the depth limit at
    // the 128th bracket and not the end of the text: the limit is applied as a container opens.
    for (const std::string& text : {nested_arrays(128), std::string(100000, '[')}) {
        auto result = read_json(text);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, "recursion limit exceeded at line 1 column 128");
        EXPECT_FALSE(is_json(text));
    }
    // Objects count the same as arrays.
    std::string mixed;
    // A round adds six bytes and opens two containers, so 64 rounds open 128. The last one is the
    // final byte, 64 * 6 = 384, which is the column expected below.
    for (int i = 0; i < 64; ++i) mixed += "{\"k\":[";
    auto result = read_json(mixed);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "recursion limit exceeded at line 1 column 384");
    // Closing a container frees its level again.
    std::string siblings = "[";
    // The outer array plus 126 nested ones reaches exactly 127 open at once, twice in a row. If
    // closing did not give levels back, the second group would count up to 253 and be refused.
    siblings += nested_arrays(126);
    siblings += ',';
    siblings += nested_arrays(126);
    siblings += ']';
    EXPECT_TRUE(read_json(siblings));
}

// Pairs a text with the value it must read as; the comparison covers the kind of number too, so
// the helper used in a row matters.
struct ValueCase {
    std::string text;
    Value value;
};

// White space is skipped many bytes at a time: runs of every length and mix, up to the end of the
// text, must read alike, and a byte that is not white space must stop the run where it is.
TEST(JsonReader, WhiteSpaceRunsOfAnyLength) {
    // Length 0 keeps the case with no white space at all, where tokens touch.
    for (size_t length = 0; length <= 40; ++length) {
        std::string run;
        // Indexes into the literal to repeat a pattern of six bytes: space, line feed, tab,
        // carriage return, space, space. Lengths that are no multiple of six end the run on
        // different bytes.
        for (size_t i = 0; i < length; ++i) run += " \n\t\r  "[i % 6];
        SCOPED_TRACE(length);
        // The run goes into the gaps between tokens and also before the first and after the last,
        // so skipping is tried right up to the end of the text.
        auto value = read_json(run + "{" + run + "\"a\"" + run + ":" + run + "[1" + run + "," + run + "2]" +
                               run + "}" + run);
        ASSERT_TRUE(value.ok()) << value.error().message;
        EXPECT_EQ(value.value(), obj({{"a", arr({u(1), u(2)})}}));
        // A vertical tab is not JSON white space.
        const std::string text = "[1," + run + "\v2]";
        const size_t at = text.find('\v');
        const size_t line_start = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
        const auto lines = std::count(text.begin(), text.begin() + static_cast<long>(at), '\n');
        auto refused = read_json(text);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().message, "expected value at line " + std::to_string(lines + 1) +
                                               " column " + std::to_string(at - line_start + 1));
    }
}

// Integers take the narrowest fitting kind: unsigned up to 18446744073709551615, signed for
// negatives down to INT64_MIN, and a float one step past either end. "-0" is a float because an
// integer zero has no sign. Values too small become zero, unlike 1e400, which is refused, and a
// zero significand stays zero under a huge exponent. For a repeated key the last value wins.
TEST(JsonReader, ReadsValues) {
    const ValueCase cases[] = {
        {" \t\r\n null \n", null()},
        {"true", b(true)},
        {"false", b(false)},
        {"0", u(0)},
        {"18446744073709551615", u(18446744073709551615ULL)},
        {"9999999999999999999", u(9999999999999999999ULL)},
        {"99999999999999999999", f(99999999999999999999.0)},
        {"-1", i(-1)},
        {"-9223372036854775808", i(INT64_MIN)},
        {"-0", f(-0.0)},
        {"-0.0", f(-0.0)},
        {"-0e3", f(-0.0)},
        {"0.0", f(0.0)},
        {"3.0", f(3.0)},
        {"18446744073709551616", f(18446744073709551616.0)},
        {"-9223372036854775809", f(-9223372036854775809.0)},
        {"100000000000000000000", f(1e20)},
        {"1E22", f(1e22)},
        {"20e1", f(200.0)},
        {"1e-2", f(0.01)},
        {"1.5E+2", f(150.0)},
        {"1e-400", f(0.0)},
        {"-1e-400", f(-0.0)},
        {"123.456e-789", f(0.0)},
        {"0e99999999999999", f(0.0)},
        {"0.000e99999999999999", f(0.0)},
        {"1e-99999999999999", f(0.0)},
        {"1.7976931348623157e308", f(1.7976931348623157e308)},
        {"4.9406564584124654e-324", f(4.9406564584124654e-324)},
        {"\"\"", s("")},
        {"\"a\\\"b\\\\c\\/d\\be\\ff\\ng\\rh\\ti\"", s("a\"b\\c/d\be\ff\ng\rh\ti")},
        {"\"\\u0000x\\u0000\"", s(std::string("\0x\0", 3))},
        {"\"\\u00e9\\u20AC\"", s("\xC3\xA9\xE2\x82\xAC")},
        {"\"\\ud83d\\ude00\"", s("\xF0\x9F\x98\x80")},
        {"\"\\uDBFF\\uDFFF\"", s("\xF4\x8F\xBF\xBF")},
        {"\"caf\xC3\xA9 \x7F\"", s("caf\xC3\xA9 \x7F")},
        {"[]", arr({})},
        {"[1, [2, []], {}]", arr({u(1), arr({u(2), arr({})}), obj({})})},
        {"{\"b\": 1, \"a\": {\"c\": null}}", obj({{"a", obj({{"c", null()}})}, {"b", u(1)}})},
        {"{\"a\":\"b\",\"a\":\"c\"}", obj({{"a", s("c")}})},
        {"{\"a\":1,\"b\":2,\"a\":3}", obj({{"a", u(3)}, {"b", u(2)}})},
        {"{\"\":0}", obj({{"", u(0)}})},
    };
    for (const auto& c : cases) {
        auto result = read_json(c.text);
        // The streamed operands are evaluated just when the assertion fails, so error() is not
        // called on a result that holds a value.
        ASSERT_TRUE(result) << c.text << ": " << result.error().message;
        EXPECT_EQ(result.value(), c.value) << "input: " << c.text;
        EXPECT_TRUE(is_json(c.text)) << "input: " << c.text;
    }
}

TEST(JsonReader, LargeObjectsSortByKeyBytesAndKeepTheLastDuplicate) {
    // Past the small-object path: 40 keys in falling order, one of them repeated.
    std::string text = "{";
    Object expected;
    // Falling order means the reader cannot rely on the input being sorted. Byte order also
    // differs from number order here: k10 sorts before k2.
    for (int k = 39; k >= 0; --k) {
        std::string key = std::string("k").append(std::to_string(k));
        text.append("\"").append(key).append("\":").append(std::to_string(k)).append(",");
        expected.insert(key, u(static_cast<uint64_t>(k)));
    }
    // Completes the text after the comma the loop leaves behind. k7 already holds 7, so this
    // member is the duplicate, and it sits far from the first one.
    text += "\"k7\":\"last\"}";
    expected.insert("k7", s("last"));
    auto result = read_json(text);
    ASSERT_TRUE(result);
    EXPECT_EQ(result.value(), Value::object(expected));
}

// Several literals sit at or near the midpoint between two doubles. 9007199254740993.0 is 2^53 +
// 1, halfway between two neighbours, and must go to the even one, 9007199254740992. The last
// literal is just over half the smallest subnormal, so it must round up to that and not down to
// zero.
TEST(JsonReader, FloatsAreCorrectlyRounded) {
    // Literals where scaling an integer significand by a power of ten lands one unit off.
    const char* literals[] = {
        "-2.374623746732769e+47",
        "2.2250738585072011e-308",
        "9007199254740993.0",
        "0.1e1",
        "7.0e-10",
        "123456789012345678901234567890e-10",
        "1.00000000000000011102230246251565404236316680908203125",
        "8.98846567431158e307",
        "2.4703282292062328e-324",
    };
    for (const char* text : literals) {
        auto result = read_json(text);
        ASSERT_TRUE(result) << text;
        // strtod is the reference, so the check is as exact as the C library's own rounding and
        // needs a locale whose decimal point is a dot.
        EXPECT_EQ(result.value(), f(std::strtod(text, nullptr))) << text;
    }
}

// ---- selective building

// Unwanted members are left out, unless the selection keeps every name: then they stay as
// placeholders of their kind. Arrays keep a placeholder for every unwanted element.
TEST(JsonReaderFilter, BuildsSelectedPlacesAndStubsTheRest) {
    // The two items differ in shape: the first has replicas and a member of each scalar kind, the
    // second lacks replicas and has a nested extra member.
    const std::string text = R"({
        "items": [
            {"name": "a", "spec": {"replicas": 3, "image": "x"}, "tags": ["t"], "n": 1.5, "ok": true, "z": null},
            {"name": "b", "spec": {"image": "y"}, "extra": {"deep": [1, 2]}}
        ],
        "meta": {"count": 2},
        "list": [10, 20, 30]
    })";
    const Selection selection = selection_of(".items[].name,.items[].spec.replicas,.list[1]");
    auto lean = read_json(text, &selection);
    ASSERT_TRUE(lean) << lean.error().message;
    // The second item keeps an empty spec, because the route passes through it even though
    // replicas is not there. In list, the zeros hold the places of 10 and 30; without them 20
    // would move to index 0 and .list[1] would no longer find it.
    EXPECT_EQ(lean.value(), obj({
                                {"items", arr({
                                              obj({{"name", s("a")}, {"spec", obj({{"replicas", u(3)}})}}),
                                              obj({{"name", s("b")}, {"spec", obj({})}}),
                                          })},
                                {"list", arr({u(0), u(20), u(0)})},
                            }));
    // The widened selection is a separate object, used through its address, so it has to live
    // until the read returns.
    const Selection every_name = selection.with_every_name();
    auto result = read_json(text, &every_name);
    ASSERT_TRUE(result) << result.error().message;
    // Placeholders keep the kind but not the content: a string becomes "", true becomes false,
    // containers become empty. Numbers all become unsigned 0, even the float 1.5 under n, so the
    // placeholder does not tell floats from integers.
    Value expected = obj({
        {"items", arr({
                      obj({{"name", s("a")},
                           {"spec", obj({{"replicas", u(3)}, {"image", s("")}})},
                           {"tags", arr({})},
                           {"n", u(0)},
                           {"ok", b(false)},
                           {"z", null()}}),
                      obj({{"name", s("b")}, {"spec", obj({{"image", s("")}})}, {"extra", obj({})}}),
                  })},
        {"meta", obj({})},
        {"list", arr({u(0), u(20), u(0)})},
    });
    EXPECT_EQ(result.value(), expected);
}

// Element 0 is reached by [].a alone and loses b. Element 1 is reached by both paths and keeps a
// and b, so a specific index adds to the general rule and does not replace it.
TEST(JsonReaderFilter, AnIndexBesideEachGetsTheUnion) {
    const Selection selection = selection_of("[].a,[1].b");
    auto result = read_json(R"([{"a":1,"b":2},{"a":3,"b":4}])", &selection);
    ASSERT_TRUE(result);
    EXPECT_EQ(result.value(), arr({obj({{"a", u(1)}}), obj({{"a", u(3)}, {"b", u(4)}})}));
}

TEST(JsonReaderFilter, ScalarsOnARouteAndWholeRootAreBuilt) {
    // The route expects an object at the root but meets a string. The string is built in full, not
    // replaced by "".
    const Selection along_a = selection_of(".a");
    auto scalar = read_json("\"text\"", &along_a);
    ASSERT_TRUE(scalar);
    EXPECT_EQ(scalar.value(), s("text"));
    // A lone dot selects the root itself, so everything below it is built and nothing is stubbed.
    const Selection all = selection_of(".");
    auto full = read_json(R"({"a":[1,{"b":"c"}]})", &all);
    ASSERT_TRUE(full);
    EXPECT_EQ(full.value(), obj({{"a", arr({u(1), obj({{"b", s("c")}})})}}));
}

// With nothing selected, even the root is a placeholder: {} for an object, and false for the text
// "true". The content is still checked in full, so the trailing comma inside the unselected member
// is reported at its real column, 9.
TEST(JsonReaderFilter, AnEmptySelectionOnlyValidates) {
    const Selection nothing = build_selection({});
    auto object = read_json(R"({"a":{"b":[1,2]},"c":"d"})", &nothing);
    ASSERT_TRUE(object);
    EXPECT_EQ(object.value(), obj({}));
    auto scalar = read_json("true", &nothing);
    ASSERT_TRUE(scalar);
    EXPECT_EQ(scalar.value(), b(false));
    auto failure = read_json("{\"a\":[1,]}", &nothing);
    ASSERT_FALSE(failure);
    EXPECT_EQ(failure.error().message, "trailing comma at line 1 column 9");
}

// Hands a text over at the given cut points, as a file read on another thread arrives, and checks
// that the reader only ever waits past the end of what it was given.
class CutFeed final : public TextFeed {
public:
    // Cuts are byte offsets in rising order. The text's size is added as the last one, so the list
    // is never empty and the final piece reaches the end. The text is held as a view, so the
    // caller's string must outlive the feed.
    CutFeed(std::string_view text, std::vector<size_t> cuts) : text_(text), cuts_(std::move(cuts)) {
        cuts_.push_back(text.size());
    }
    // The piece handed over before any wait. It can be empty, as with cuts_every, whose first cut
    // is 0, and it is the whole text when no cuts were given.
    std::string_view first() { return text_.substr(0, cuts_[0]); }
    // Moves on one cut and returns the new end of the text. At the last cut it stays put and
    // returns the same end again, which is how the reader learns that nothing more will come. The
    // check catches a reader that waits from any place other than the current end.
    const char* wait_past(const char* end) override {
        EXPECT_EQ(end, text_.data() + cuts_[next_]) << "waited past a place it was not given";
        if (next_ + 1 < cuts_.size()) ++next_;
        return text_.data() + cuts_[next_];
    }

private:
    std::string_view text_;
    std::vector<size_t> cuts_;
    // Index of the cut that ends what has been handed over. It moves forward and is not reset, so
    // a feed serves a single read and the tests make a fresh one each time.
    size_t next_ = 0;
};

// The line feed stays in the earlier piece. A text that ends in one gets a cut equal to its size,
// which CutFeed then adds again; the repeat looks like the end of the text, which it is.
std::vector<size_t> cuts_after_line_feeds(std::string_view text) {
    std::vector<size_t> cuts;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') cuts.push_back(i + 1);
    }
    return cuts;
}

// Starts at 0, so a five-byte text with step 2 gives 0, 2, 4, and CutFeed adds the 5. The step
// must not be zero, or the loop would not end.
std::vector<size_t> cuts_every(std::string_view text, size_t step) {
    std::vector<size_t> cuts;
    for (size_t at = 0; at < text.size(); at += step) cuts.push_back(at);
    return cuts;
}

// A text read while it arrives gives the value a whole read gives, and nothing where that fails.
// Pieces cut after line feeds split no token, so a valid text reads in one go; pieces cut
// anywhere may split one, and then the read gives nothing (the whole text is read again) but
// never another value.
TEST(JsonReaderArriving, ReadsLikeTheWholeText) {
    // Valid and invalid texts together. The last three fail in a later piece than the first: extra
    // text after the value, a raw line feed in a string, and a word broken by one.
    std::vector<std::string> texts = {
        "{\n  \"a\": [\n    1,\n    -22.5e3,\n    true,\n    null\n  ],\n  \"b\": \"x\\n\\u00e9\"\n}\n",
        "\n\n[\n\"caf\xC3\xA9\"\n,\n{}\n]",
        "[1,\n2\n,3]\n\n\n",
        "12\n",
        "\"s\"",
        "{\"keep\": {\"x\": 1,\n \"y\": [2,\n3]},\n \"skip\": [\n{\"z\": false}\n]\n}",
        "[1,\n2\n]\nx",
        "[1,\n\"a\nb\"]",
        "{\"keep\":\n tru\ne}",
    };
    for (const auto& c : kFailures) texts.push_back(c.text);
    const Selection keep = selection_of(".keep.y");
    for (const std::string& text : texts) {
        // The cast gives both entries of the list one type, which a bare nullptr would not. A null
        // selection means everything is built.
        for (const Selection* selection : {static_cast<const Selection*>(nullptr), &keep}) {
            SCOPED_TRACE(text);
            auto whole = read_json(text, selection);
            {
                CutFeed feed(text, cuts_after_line_feeds(text));
                std::optional<Value> arrived = read_arriving_json(feed.first(), feed, selection);
                // Exact agreement can be asked for here: a raw line feed is not allowed inside a
                // string, so no token of a valid text is cut.
                ASSERT_EQ(arrived.has_value(), whole.ok());
                if (arrived) {
                    EXPECT_EQ(*arrived, whole.value());
                }
            }
            for (size_t step = 1; step <= 4; ++step) {
                CutFeed feed(text, cuts_every(text, step));
                std::optional<Value> arrived = read_arriving_json(feed.first(), feed, selection);
                // Cuts this small can split a number or a word. Success is therefore not required
                // of a valid text, but a bad text must never yield a value, and a value that does
                // come back must be the right one.
                if (!whole) {
                    EXPECT_FALSE(arrived.has_value()) << "step " << step;
                }
                if (arrived) {
                    EXPECT_EQ(*arrived, whole.value()) << "step " << step;
                }
            }
        }
    }
}

// An unselected value long enough to be checked on the structural index, across many pieces:
// the check waits for the pieces it runs into, and a fault in a later piece, or a word that a
// cut splits, gives what a whole read gives. The first piece holds enough of the value for it to
// be checked on the index.
TEST(JsonReaderArriving, LongCheckedValuesAcrossPiecesReadLikeTheWholeText) {
    // Items span three lines, so cuts after line feeds fall inside the objects as well as between
    // them.
    std::string items;
    for (int i = 0; i < 150; ++i) {
        if (i > 0) items += ",\n";
        items += "  {\"name\": \"item-" + std::to_string(i) +
                 "\",\n   \"v\": [10, 2.5, true, null, \"a\\\"b\"],\n   \"n\": 0}";
    }
    const std::string valid = "{\"keep\": {\"y\": [1]},\n \"skip\": [\n" + items + "\n]}\n";
    // Smallest cut allowed below. The assertion after it makes sure that plenty of text is left to
    // arrive later, even if the items are changed.
    constexpr size_t kFirstPiece = 4200;
    ASSERT_GT(valid.size(), 2 * kFirstPiece);
    // Drops the cuts that would make the first piece too short and keeps the others in order, as
    // CutFeed needs.
    const auto cuts_from = [&](std::vector<size_t> cuts) {
        cuts.erase(std::remove_if(cuts.begin(), cuts.end(), [&](size_t cut) { return cut < kFirstPiece; }),
                   cuts.end());
        return cuts;
    };
    // The fault covers the bytes from fault_begin up to, but not including, fault_end. Equal
    // offsets mean that there is none, as for the valid text.
    struct Faulty {
        std::string text;
        size_t fault_begin, fault_end;
    };
    // Each fault at every place within a block, so that a cut inside it also ends a block.
    std::vector<Faulty> texts = {{valid, 0, 0}};
    // Offset just after the opening bracket of the last "v" array. What is inserted there becomes
    // its first element, late in the text and well past the first piece.
    const size_t last_array = valid.rfind("[10,") + 1;
    for (std::string fault : {"01", "[1,]", "\"\\q\"", "tru", "\"\x02\"", "1 2", "{\"a\" 1}", "-", "1.5e"}) {
        for (size_t shift = 0; shift < json::kBlockBytes; ++shift) {
            std::string invalid = valid;
            // The added spaces are legal JSON, so they move the fault along without causing a
            // failure of their own. The comma keeps the rest of the array in its place.
            invalid.insert(last_array, std::string(shift, ' ') + fault + ",");
            texts.push_back({invalid, last_array + shift, last_array + shift + fault.size()});
        }
    }
    const Selection keep = selection_of(".keep.y");
    for (const Faulty& faulty : texts) {
        const std::string& text = faulty.text;
        SCOPED_TRACE(text.substr(last_array, 80));
        auto whole = read_json(text, &keep);
        std::vector<size_t> inside_fault = cuts_from(cuts_after_line_feeds(text));
        // Adds a cut between neighbouring bytes of the fault: "tru" gets two, after the t and
        // after the r. A fault of one byte gets none, and neither does the valid text.
        for (size_t cut = faulty.fault_begin + 1; cut < faulty.fault_end; ++cut) inside_fault.push_back(cut);
        // The cuts inside the fault were appended at the end, but belong among the line feed cuts.
        // Unsorted, the feed would hand back an end before the one already given.
        std::sort(inside_fault.begin(), inside_fault.end());
        for (const auto& cuts : {cuts_from(cuts_after_line_feeds(text)), inside_fault}) {
            CutFeed feed(text, cuts);
            std::optional<Value> arrived = read_arriving_json(feed.first(), feed, &keep);
            // Both lists of cuts leave the valid text's tokens whole, so success must match
            // exactly; the extra cuts go through faulty text alone.
            ASSERT_EQ(arrived.has_value(), whole.ok());
            if (arrived) {
                EXPECT_EQ(*arrived, whole.value());
            }
        }
        // These cuts pay no heed to tokens, so the weaker rule applies: giving up on a valid text
        // is allowed, a wrong value is not.
        for (size_t step : {1u, 3u, 64u, 100u}) {
            CutFeed feed(text, cuts_from(cuts_every(text, step)));
            std::optional<Value> arrived = read_arriving_json(feed.first(), feed, &keep);
            if (!whole) {
                EXPECT_FALSE(arrived.has_value()) << "step " << step;
            }
            if (arrived) {
                EXPECT_EQ(*arrived, whole.value()) << "step " << step;
            }
        }
    }
}

// A kept value longer than the stretch of index the walks keep, read byte by byte, that ends just
// before the end of what has arrived: the walk on the index takes up again after it, waiting for
// a whole block before it indexes one, so the members in the next piece are all checked.
TEST(JsonReaderArriving, ObjectsAlongARouteAcrossPiecesReadLikeTheWholeText) {
    // Builds the broken text first. The 2000 short lines make the kept array about 6000 bytes
    // long, with a cut every three bytes, while the bad member after it arrives in one last piece.
    std::string text = "{\"pad\": \"";
    text.append(64, 'p').append("\", \"keep\": [");
    for (int i = 0; i < 2000; ++i) text.append("1,\n");
    text.append("2],\n \"s\": [1,,2],").append(60, ' ').append("\"x\": 1}\n");
    std::string valid = text;
    // Swaps the one double comma for a comma and a space. The length stays the same, so both
    // inputs have identical cuts and differ in a single byte.
    valid.replace(valid.find(",,"), 2, ", ");
    const Selection keep = selection_of(".keep[0]");
    for (const auto& [input, ok] : {std::pair{valid, true}, std::pair{text, false}}) {
        const auto whole = read_json(input, &keep);
        // Confirms that the whole read judges the two inputs as intended; otherwise the comparison
        // below could pass with both reads wrong.
        ASSERT_EQ(whole.ok(), ok);
        CutFeed feed(input, cuts_after_line_feeds(input));
        std::optional<Value> arrived = read_arriving_json(feed.first(), feed, &keep);
        ASSERT_EQ(arrived.has_value(), whole.ok());
        if (arrived) {
            EXPECT_EQ(*arrived, whole.value());
        }
    }
}

TEST(JsonReaderFilter, SkippedPlacesFailLikeBuiltOnes) {
    // Every failure inside an unselected member, and inside a stubbed array element.
    const Selection filter = selection_of(".keep");
    // Index 5 lies beyond the elements the cases supply, so the element at index 0, where the case
    // text lands, is a stubbed one.
    const Selection elements = selection_of("[5]");
    for (const auto& c : kFailures) {
        for (const auto& [prefix, chosen] :
             {std::pair{std::string("{\"skip\":"), &filter}, std::pair{std::string("["), &elements}}) {
            // The container is left open, and the prefix shifts the columns and can change the
            // failure itself: an empty case after "[" ends inside a list, not where a value was
            // due. That is why the reference is an unfiltered read of the same text and not the
            // message in the table.
            const std::string text = prefix + c.text;
            auto unfiltered = read_json(text);
            auto filtered = read_json(text, chosen);
            // Wrapped in an open container, most cases still fail; a few ("[]]") become valid.
            ASSERT_EQ(filtered.ok(), unfiltered.ok()) << "input: " << text;
            if (!unfiltered) {
                EXPECT_EQ(filtered.error().message, unfiltered.error().message) << "input: " << text;
            }
        }
    }
}

}  // namespace
}  // namespace velk
