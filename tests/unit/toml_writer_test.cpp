/*
 * Checks write_toml against tables of exact expected text for section order, key and string
 * quoting, floats and refusals, then by reading generated documents back with read_toml. The table
 * tests that expect success go through write_ok, so a refused write shows up as its own failure
 * next to the text mismatch. RandomDocument builds whole Value trees from one seeded engine, with
 * the depth passed down its methods bounding the recursion. The round trip's failure messages
 * carry the seed, which rebuilds the same document under the same toolchain.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "formats/toml/toml.h"
#include "test_helpers.h"

namespace velk {
namespace {

using namespace velk::test;

// A failed write is recorded without ending the test, and the empty text returned lets the
// caller's loop go on to its next case.
std::string write_ok(const Value& v) {
    auto r = write_toml(v);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message);
    return r.ok() ? r.value() : std::string();
}

struct WriteCase {
    const char* name;
    Value value;
    std::string text;
};

// Plain members come before sub-tables, because a line after a sub-table's header would belong to
// that sub-table: {a: {b: {x: 1}, c: 3}} must give c = 3 under [a] before [a.b] starts, although b
// sorts before c. The header [a] can be dropped when [a.b] already implies it, but [[p]] stays
// even with an empty body, since each one starts a new element.
TEST(TomlWriter, SectionsInDepthFirstOrderWithSkipping) {
    const WriteCase cases[] = {
        {"empty root", obj({}), ""},
        {"inline member then table", obj({{"b", u(2)}, {"a", obj({{"x", u(1)}})}}), "b = 2\n\n[a]\nx = 1\n"},
        {"header with empty body and a sub-table is skipped", obj({{"a", obj({{"b", obj({{"z", u(1)}})}})}}),
         "[a.b]\nz = 1\n"},
        {"empty table without sub-tables keeps its header", obj({{"a", obj({})}}), "[a]\n"},
        {"array of tables", obj({{"a", arr({obj({{"x", u(1)}}), obj({{"x", u(2)}})})}}),
         "[[a]]\nx = 1\n\n[[a]]\nx = 2\n"},
        {"empty array-of-tables elements are written", obj({{"a", arr({obj({}), obj({})})}}),
         "[[a]]\n\n[[a]]\n"},
        {"array with a non-object stays inline", obj({{"a", arr({u(1), obj({{"x", u(1)}})})}}),
         "a = [1, { x = 1 }]\n"},
        {"empty array is inline", obj({{"a", arr({})}}), "a = []\n"},
        {"parent body keeps members sorting after a sub-table",
         obj({{"a", obj({{"b", obj({{"x", u(1)}})}, {"c", u(3)}})}}), "[a]\nc = 3\n\n[a.b]\nx = 1\n"},
        {"sections inside array-of-tables elements follow their element",
         obj({{"p", arr({obj({{"q", obj({{"m", u(1)}})}}), obj({{"n", u(2)}})})}}),
         "[[p]]\n\n[p.q]\nm = 1\n\n[[p]]\nn = 2\n"},
        {"inline tables and nested arrays",
         obj({{"t", arr({arr({u(1), u(2)}), arr({obj({}), obj({{"a", u(1)}, {"b", s("x")}})})})}}),
         "t = [[1, 2], [{}, { a = 1, b = \"x\" }]]\n"},
        {"scalars", obj({{"b", b(true)}, {"c", b(false)}, {"n", i(-5)}, {"u", u(9223372036854775807ull)}}),
         "b = true\nc = false\nn = -5\nu = 9223372036854775807\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(write_ok(c.value), c.text);
    }
}

// The order is bare, double quotes without escapes, single quotes, then double quotes with
// escapes. Single quotes allow a raw tab but no single quote or other control character, so the
// key with \x01 falls through to the escaped form.
TEST(TomlWriter, KeysTakeTheFirstFittingForm) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain-Key_09", "plain-Key_09"},
        {"my key", "\"my key\""},
        {"", "\"\""},
        {"a.b", "\"a.b\""},
        {"say \"hi\"", "'say \"hi\"'"},
        {"back\\slash", "'back\\slash'"},
        {"it's \"x\"", "\"it's \\\"x\\\"\""},
        {"tab\tand \"q\"", "'tab\tand \"q\"'"},
        {"ctl\x01\"", "\"ctl\\u0001\\\"\""},
        {"del\x7f", "\"del\\u007F\""},
        {"\xC3\xA9", "\"\xC3\xA9\""},
    };
    for (const auto& [key, written] : cases) {
        SCOPED_TRACE(key);
        EXPECT_EQ(write_ok(obj({{key, u(1)}})), written + " = 1\n");
        // Headers need the same quoting: an unquoted a.b here would name a table b inside a.
        EXPECT_EQ(write_ok(obj({{key, obj({})}})), "[" + written + "]\n");
    }
}

// A line feed in the text leads to a triple-quoted form, whose opening quotes are followed by an
// extra line feed that the reader drops. The two cases starting with "all" need escapes in any
// form and differ only in their line feed, which decides between triple and ordinary double
// quotes.
TEST(TomlWriter, StringsTakeTheFirstFittingForm) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "\"plain\""},
        {"it's", "\"it's\""},
        {"tab\there", "\"tab\\there\""},
        {"say \"hi\"", "'say \"hi\"'"},
        {"C:\\dir", "'C:\\dir'"},
        {"it's \"x\"", "\"\"\"it's \"x\"\"\"\""},
        {"two\nlines", "\"\"\"\ntwo\nlines\"\"\""},
        {"it's\n\\", "'''\nit's\n\\'''"},
        {"q\"\"\"\\ '", "'''q\"\"\"\\ ''''"},
        {"esc\x1B", "\"esc\\u001B\""},
        {"cr\r\nlf", "\"\"\"\ncr\\r\nlf\"\"\""},
        {"all\"\"\"''' \\\n\x01", "\"\"\"\nall\"\"\\\"''' \\\\\n\\u0001\"\"\""},
        {"all\"\"\"''' \\\x01", "\"all\\\"\\\"\\\"''' \\\\\\u0001\""},
        {"", "\"\""},
    };
    for (const auto& [text, written] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(write_ok(obj({{"s", s(text)}})), "s = " + written + "\n");
        // Every form reads back as the same text.
        auto back = read_toml("s = " + written);
        ASSERT_TRUE(back.ok()) << back.error().message;
        EXPECT_EQ(back.value(), obj({{"s", s(text)}}));
    }
}

// No exponent is written, and whole numbers keep ".0" so that they read back as floats, not
// integers. The sign of negative zero survives too.
TEST(TomlWriter, FloatsArePositional) {
    const std::pair<double, const char*> cases[] = {
        {1.5, "1.5"},
        {2.0, "2.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {-2.25, "-2.25"},
        {1e16, "10000000000000000.0"},
        {1.5e20, "150000000000000000000.0"},
        {1e-7, "0.0000001"},
    };
    for (const auto& [value, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(write_ok(obj({{"f", f(value)}})), std::string("f = ") + text + "\n");
    }
}

// The failing value sits in turn in a plain member, an inline array, a sub-table, an inline table
// and an array-of-tables element, so each way of writing has to report it. The largest accepted
// integer, one below the first refused one, is written in the scalars case above.
TEST(TomlWriter, NullOrIntegerAboveSignedRangeAnywhereFails) {
    const std::string too_big =
        "integer 9223372036854775808 is out of TOML's integer range (at most 9223372036854775807)";
    const struct {
        Value value;
        std::string message;
    } cases[] = {
        {obj({{"a", null()}}), "unsupported unit type"},
        {obj({{"a", arr({u(1), null()})}}), "unsupported unit type"},
        {obj({{"t", obj({{"x", u(1)}, {"y", null()}})}}), "unsupported unit type"},
        {obj({{"a", arr({u(1), obj({{"k", null()}})})}}), "unsupported unit type"},
        {obj({{"a", arr({obj({{"k", null()}})})}}), "unsupported unit type"},
        {obj({{"a", u(9223372036854775808ull)}}), too_big},
        {obj({{"a", arr({u(1), obj({{"k", u(9223372036854775808ull)}})})}}), too_big},
        {obj({{"a", arr({obj({{"k", u(9223372036854775808ull)}})})}}), too_big},
        {obj({{"a", u(18446744073709551615ull)}}),
         "integer 18446744073709551615 is out of TOML's integer range (at most 9223372036854775807)"},
    };
    for (const auto& c : cases) {
        auto r = write_toml(c.value);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().message, c.message);
    }
}

// Random null-free documents with integers in the signed 64-bit range read back unchanged.
class RandomDocument {
public:
    explicit RandomDocument(uint32_t seed) : rng_(seed) {}

    // Asks for up to four members, but ends with fewer when a key repeats, as insert replaces the
    // earlier value.
    Value object(int depth) {
        Object o;
        int n = pick(0, 4);
        for (int k = 0; k < n; ++k) o.insert(key(), value(depth + 1));
        return Value::object(std::move(o));
    }

private:
    // Every draw advances this one engine, so adding or reordering a pick changes the documents
    // behind all seeds.
    std::mt19937 rng_;

    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    std::string text() {
        // Pieces that decide between the quoting forms. Each is a complete UTF-8 sequence, so any
        // concatenation stays valid. The index range drawn below, 0 to 20, must follow the length
        // of this list.
        static const char* const pieces[] = {
            "a",   "Z",  "0",  "-",  "_",    " ",    ".",        "\"",           "'",
            "\\",  "\n", "\t", "\r", "\x01", "\x7f", "\xC3\xA9", "\xE2\x82\xAC", "\"\"\"",
            "'''", "#",  "="};
        std::string out;
        int n = pick(0, 6);
        for (int k = 0; k < n; ++k) out += pieces[pick(0, 20)];
        return out;
    }

    std::string key() {
        // One key in three is arbitrary text, possibly empty; the rest are single letters from a
        // to f.
        return pick(0, 2) == 0 ? text() : std::string(1, static_cast<char>('a' + pick(0, 5)));
    }

    Value value(int depth) {
        // Beyond depth 3 only the scalar kinds 0 to 5 can be drawn, which ends the recursion.
        int kind = pick(0, depth > 3 ? 5 : 7);
        switch (kind) {
            case 0:
                return Value::boolean(pick(0, 1) == 1);
            case 1:
                // The engine yields less than 2^32, so the product stays below about 4.3e15 in
                // magnitude and cannot overflow.
                return Value::number(
                    Number::from_signed(static_cast<int64_t>(rng_()) * (pick(0, 1) ? 1 : -1) * 1000003));
            case 2: {
                // The magnitude stays below 2^112, so the double is finite and from_float has a
                // value to dereference.
                double d = std::ldexp(static_cast<double>(rng_()), pick(-80, 80)) * (pick(0, 1) ? 1 : -1);
                return Value::number(*Number::from_float(d));
            }
            case 3:
                return Value::string(text());
            case 4:
                return Value::number(Number::from_unsigned(static_cast<uint64_t>(pick(0, 1000))));
            case 5:
                return Value::string(text());
            case 6: {
                Array a;
                int n = pick(0, 3);
                // Arrays made only of objects are written as [[...]] sections; the other branch
                // mostly gives inline arrays.
                bool tables = pick(0, 1) == 1;
                for (int k = 0; k < n; ++k) a.push_back(tables ? object(depth + 1) : value(depth + 1));
                return Value::array(std::move(a));
            }
            default:
                return object(depth);
        }
    }
};

TEST(TomlWriter, WrittenDocumentsReadBackAsTheSameValue) {
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        RandomDocument gen(seed);
        Value doc = gen.object(0);
        auto written = write_toml(doc);
        // A refused write or read ends the test at that seed, while a differing value lets the
        // later seeds run.
        ASSERT_TRUE(written.ok()) << "seed " << seed;
        auto back = read_toml(written.value());
        ASSERT_TRUE(back.ok()) << "seed " << seed << "\n" << written.value() << "\n" << back.error().message;
        EXPECT_EQ(back.value(), doc) << "seed " << seed << "\n" << written.value();
    }
}

}  // namespace
}  // namespace velk
