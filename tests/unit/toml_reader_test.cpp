/*
 * Checks the values the TOML reader builds, the failure messages it frames, and two special ways
 * of reading, along a selection and with the text's pages given back, which must agree with a
 * plain read. read_ok and read_fail run the reader and hand back a value or a message;
 * description_of cuts a message to its last line for tables concerned with the cause alone. A
 * plain read of the same text serves as the reference for the special ways. The last test covers
 * the separate detection, which admits larger integers than the reader does.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>
#include <string>

#include "formats/toml/toml.h"
#include "project/projection.h"
#include "test_helpers.h"

namespace velk {
namespace {

using namespace velk::test;

// A failed read gives back a null value, so the caller's comparison still runs and fails too.
// EXPECT is used because gtest's ASSERT cannot leave a function that returns a value.
Value read_ok(const std::string& text) {
    auto r = read_toml(text);
    EXPECT_TRUE(r.ok()) << text << "\n" << (r.ok() ? "" : r.error().message);
    return r.ok() ? r.value() : Value();
}

// If the text is read after all, the empty string returned equals no expected description, so the
// caller's comparison fails as well.
std::string read_fail(const std::string& text) {
    auto r = read_toml(text);
    EXPECT_FALSE(r.ok()) << text;
    return r.ok() ? std::string() : r.error().message;
}

// The description is the frame's last line.
std::string description_of(const std::string& message) {
    // With fewer than two characters `size() - 2` would wrap around to a huge position.
    if (message.size() < 2) return message;
    // The search starts at the second-last character to step over the closing newline. For
    // "a\nbc\n", 5 characters, it finds index 1, and the cut takes 5 - 1 - 2 = 2 characters from
    // index 2: "bc". Where no earlier newline exists, npos + 1 wraps to 0 and the cut starts at
    // the beginning.
    size_t start = message.rfind('\n', message.size() - 2);
    return message.substr(start + 1, message.size() - start - 2);
}

// `expected` is the whole document, so a member too many fails a case just as a wrong value does.
// `name` only labels the trace.
struct GrammarCase {
    const char* name;
    std::string text;
    Value expected;
};

// Non-negative integers are expected as unsigned numbers, even when written with a sign: +1_000 is
// 1000 and -0 is plain 0. Negative ones are signed, down to INT64_MIN. A float too small to
// represent becomes 0.0, while nan and the infinities, which have no number here, become null.
TEST(TomlReader, GrammarCornersReadToTheExpectedValues) {
    // Some results worth tracing: in """a""""" five quotes follow the a, of which the last three
    // close the string and the first two belong to it. 1_0.2_5E+0_1 is 10.25 times 10, so 102.5. A
    // backslash at a line end swallows the newline and the next line's indent, and a CRLF inside a
    // multi-line string is read as one newline.
    const GrammarCase cases[] = {
        {"empty text", "", obj({})},
        {"comments and blank lines only", "# a\n\n   # b\r\n", obj({})},
        {"leading byte-order mark",
         "\xEF\xBB\xBF"
         "a = 1",
         obj({{"a", u(1)}})},
        {"bare, quoted and dotted keys", "a-b_1 = 1\n\"x.y\" = 2\n'l\\t' = 3\np . q . \"r\" = 4",
         obj({{"a-b_1", u(1)}, {"x.y", u(2)}, {"l\\t", u(3)}, {"p", obj({{"q", obj({{"r", u(4)}})}})}})},
        {"empty quoted key", "\"\" = 1", obj({{"", u(1)}})},
        {"numeric-looking dotted key", "1.2 = 3", obj({{"1", obj({{"2", u(3)}})}})},
        {"basic escapes incl. 1.1 \\e and \\x", R"(s = "\b\t\n\f\r\"\\\e\x41\xe9\u00E9\U0001F600")",
         obj({{"s", s("\b\t\n\f\r\"\\\x1B"
                      "A\xC3\xA9\xC3\xA9\xF0\x9F\x98\x80")}})},
        {"literal string keeps backslashes", "s = 'C:\\dir\\'", obj({{"s", s("C:\\dir\\")}})},
        {"multi-line basic trims first newline, joins escaped line ends",
         "s = \"\"\"\nab \\\n    cd\r\nef\"\"\"", obj({{"s", s("ab cd\nef")}})},
        {"multi-line basic with quotes before the delimiter", "s = \"\"\"a\"\"\"\"\"",
         obj({{"s", s("a\"\"")}})},
        {"multi-line literal", "s = '''\nx\\y\n'''''", obj({{"s", s("x\\y\n''")}})},
        {"integers",
         "a = +1_000\nb = -0\nc = 0xDEAD_beef\nd = 0o17\ne = 0b101\nf = -9223372036854775808\n"
         "g = 9223372036854775807",
         obj({{"a", u(1000)},
              {"b", u(0)},
              {"c", u(0xDEADBEEF)},
              {"d", u(15)},
              {"e", u(5)},
              {"f", i(INT64_MIN)},
              {"g", u(INT64_MAX)}})},
        {"decimal integers on both sides of 18 digits",
         "a = 999999999999999999\nb = 1000000000000000000\nc = -999999999999999999\n"
         "d = -1000000000000000000\ne = 0\nf = +7\ng = -7\nh = 1_2",
         obj({{"a", u(999999999999999999)},
              {"b", u(1000000000000000000)},
              {"c", i(-999999999999999999)},
              {"d", i(-1000000000000000000)},
              {"e", u(0)},
              {"f", u(7)},
              {"g", i(-7)},
              {"h", u(12)}})},
        {"floats", "a = 1.5\nb = -0.0\nc = 1e3\nd = 6.626e-34\ne = 1_0.2_5E+0_1\nf = 5e-400",
         obj({{"a", f(1.5)},
              {"b", f(-0.0)},
              {"c", f(1000.0)},
              {"d", f(6.626e-34)},
              {"e", f(102.5)},
              {"f", f(0.0)}})},
        {"nan and infinities read as null", "a = nan\nb = +inf\nc = -inf\nd = -nan",
         obj({{"a", null()}, {"b", null()}, {"c", null()}, {"d", null()}})},
        {"booleans", "t = true\nf = false", obj({{"t", b(true)}, {"f", b(false)}})},
        {"arrays: mixed, nested, newlines, comments, trailing comma",
         "a = [\n  1, # one\n  \"x\",\n  [true],\n  {k = 1},\n]\ne = []",
         obj({{"a", arr({u(1), s("x"), arr({b(true)}), obj({{"k", u(1)}})})}, {"e", arr({})}})},
        {"inline tables with newlines, comments and trailing comma (1.1)",
         "t = {\n  a = 1, # c\n  b.c = 2,\n}\ne = {}",
         obj({{"t", obj({{"a", u(1)}, {"b", obj({{"c", u(2)}})}})}, {"e", obj({})}})},
        {"tables, sub-tables and arrays of tables",
         "[a.b]\nx = 1\n[a]\ny = 2\n[[p]]\nn = 1\n[p.q]\nm = 1\n[[p]]\nn = 2",
         obj({{"a", obj({{"b", obj({{"x", u(1)}})}, {"y", u(2)}})},
              {"p", arr({obj({{"n", u(1)}, {"q", obj({{"m", u(1)}})}}), obj({{"n", u(2)}})})}})},
        {"header may add sub-tables to a dotted-key table",
         "[f]\napple.color = 1\n[f.apple.texture]\nsmooth = true",
         obj({{"f", obj({{"apple", obj({{"color", u(1)}, {"texture", obj({{"smooth", b(true)}})}})}})}})},
        {"header with white space and quoted parts", "[ a . \"b c\" ]\nx = 1",
         obj({{"a", obj({{"b c", obj({{"x", u(1)}})}})}})},
        {"CRLF line ends", "a = 1\r\n[t]\r\nb = 2\r\n", obj({{"a", u(1)}, {"t", obj({{"b", u(2)}})}})},
        // Decoded names are held while later parts and inner keys are read.
        {"escaped key parts in a header and before an inline table",
         "[\"h\\u0041\" . 'l' . \"i\\tj\" . k]\n\"o\\u0042\".p = {\"q\\u0043\" = 1, \"r\\u0044\".s = 2, t = "
         "\"v\\u0045\"}",
         obj({{"hA",
               obj({{"l",
                     obj({{"i\tj", obj({{"k", obj({{"oB", obj({{"p", obj({{"qC", u(1)},
                                                                          {"rD", obj({{"s", u(2)}})},
                                                                          {"t", s("vE")}})}})}})}})}})}})}})},
        {"tab in comment and string", "a = \"\tx\" #\tc", obj({{"a", s("\tx")}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_ok(c.text), c.expected);
    }
}

// Date-times are expected as strings in one spelling: a space or t between date and time becomes
// T, z becomes Z, and -00:00 becomes +00:00. Trailing zeros of a fraction go but one digit stays,
// so .500 gives .5 and .000 gives .0. A tenth fraction digit is cut, not rounded. Seconds left out
// in the text stay left out.
TEST(TomlReader, DateTimesBecomeNormalisedText) {
    const std::pair<const char*, const char*> cases[] = {
        {"1979-05-27T07:32:00Z", "1979-05-27T07:32:00Z"},
        {"1979-05-27 07:32:00z", "1979-05-27T07:32:00Z"},
        {"1979-05-27t07:32:00Z", "1979-05-27T07:32:00Z"},
        {"1979-05-27T00:32:00.999999-07:00", "1979-05-27T00:32:00.999999-07:00"},
        {"1979-05-27T00:32:00.500+05:30", "1979-05-27T00:32:00.5+05:30"},
        {"1979-05-27T00:32:00.000Z", "1979-05-27T00:32:00.0Z"},
        {"1979-05-27T00:32:00-00:00", "1979-05-27T00:32:00+00:00"},
        {"1979-05-27T07:32", "1979-05-27T07:32"},
        {"1979-05-27T07:32Z", "1979-05-27T07:32Z"},
        {"1979-05-27", "1979-05-27"},
        {"07:32:00", "07:32:00"},
        {"07:32", "07:32"},
        {"00:00:00.1234567891", "00:00:00.123456789"},
        {"2000-02-29", "2000-02-29"},
    };
    for (const auto& [literal, text] : cases) {
        SCOPED_TRACE(literal);
        EXPECT_EQ(read_ok(std::string("d = ") + literal), obj({{"d", s(text)}}));
    }
}

// `text` is a std::string and not a C string because one case holds a zero byte, built with its
// length of 9 given explicitly. `description` is the bare cause, without the frame around it.
struct FailureCase {
    std::string text;
    const char* description;
};

// Integer failures depend on size. From 2^63 up to 2^64 - 1 the value "was too large"; from 2^64
// up to 2^128 - 1 the message quotes it in decimal, even if it was written in hexadecimal; from
// 2^128 on it "overflowed". The definition rules tell apart a name defined twice, which is a
// duplicate key, and a path leading through a finished value, whose type the message names.
TEST(TomlReader, SyntaxAndSemanticFailuresNameTheProblem) {
    const FailureCase cases[] = {
        // Grammar.
        {"a = ", "missing value"},
        {"a = # c", "missing value"},
        {"a", "invalid key-value pair"},
        {"= 1", "invalid key-value pair"},
        {"a == 1", "extra `=`"},
        {"a = hello", "string values must be quoted"},
        {"a = True", "invalid boolean"},
        {"a = truex", "invalid boolean"},
        {"a = [1, 2", "unclosed array"},
        {"a = [1 2]", "missing comma between array elements"},
        {"a = [1,,2]", "extra comma in array"},
        {"a = [,]", "extra comma in array"},
        {"a = {b = 1", "unclosed inline table"},
        {"a = {b = 1 c = 2}", "invalid inline table element"},
        {"a = {,}", "invalid inline table element"},
        {"[a", "unclosed table"},
        {"[[a]", "unclosed array table"},
        {"[]", "invalid table"},
        {"[a.]", "invalid table"},
        {"a = 1 b = 2", "unexpected content"},
        {"a = \"x", "invalid basic string"},
        {"a = \"x\x01\"", "invalid basic string"},
        {"a = 'x", "invalid literal string"},
        {"a = \"\\q\"", "invalid escape sequence"},
        {"a = \"\\uD800\"", "invalid unicode escape: not a Unicode scalar value"},
        {"a = 1\rb = 2", "carriage return must be followed by newline"},
        {"# c\x7f", "invalid comment: control characters are not allowed"},
        {std::string("a = 1 # \0", 9), "invalid comment: control characters are not allowed"},
        {"x\xEF\xBB\xBF = 1", "invalid key-value pair"},
        {"\"\"\"k\"\"\" = 1", "multiline strings are not allowed for keys"},
        // Numbers.
        {"a = 01", "unexpected leading zero"},
        {"a = -00", "unexpected leading zero"},
        {"a = 12a", "invalid integer number"},
        {"a = 00.5", "unexpected leading zero"},
        {"a = 1__0", "`_` may only go between digits"},
        {"a = 1_", "`_` may only go between digits"},
        {"a = 0x_1", "`_` may only go between digits"},
        {"a = +0x1", "integers with a radix cannot be signed"},
        {"a = 0XFF", "radix must be lowercase"},
        {"a = 0b102", "invalid integer number"},
        {"a = 1.", "invalid float"},
        {"a = .5", "invalid float"},
        {"a = 1e", "invalid float"},
        {"a = 1.5.2", "invalid float"},
        {"a = 1e400", "floating-point number overflowed"},
        {"a = 9223372036854775808", "u64 value was too large"},
        {"a = 0xFFFFFFFFFFFFFFFF", "u64 value was too large"},
        {"a = 18446744073709551616",
         "invalid type: integer `18446744073709551616` as u128, expected any valid TOML value"},
        {"a = -9223372036854775809",
         "invalid type: integer `-9223372036854775809` as i128, expected any valid TOML value"},
        {"a = 999999999999999999999999999999999999999999", "integer number overflowed: more than 128 bits"},
        // The 128-bit boundary, in decimal and in hexadecimal.
        {"a = 340282366920938463463374607431768211455",
         "invalid type: integer `340282366920938463463374607431768211455` as u128, expected any valid TOML "
         "value"},
        {"a = 340282366920938463463374607431768211456", "integer number overflowed: more than 128 bits"},
        {"a = 0xffffffffffffffffffffffffffffffff",
         "invalid type: integer `340282366920938463463374607431768211455` as u128, expected any valid TOML "
         "value"},
        {"a = 0x1_0000_0000_0000_0000_0000_0000_0000_0000", "integer number overflowed: more than 128 bits"},
        // Date-times.
        {"a = 1979-02-29", "invalid date-time"},
        {"a = 1979-13-01", "invalid date-time"},
        {"a = 1979-05-27T24:00:00", "invalid date-time"},
        {"a = 1979-05-27T07:32:00.", "invalid date-time"},
        {"a = 1979-05-27T07:32:00+7:00", "invalid date-time"},
        {"a = 07:32:00Z", "invalid date-time"},
        {"a = 1979-05-27T", "invalid date-time"},
        // Definition rules.
        {"a = 1\na = 2", "duplicate key"},
        {"a.b = 1\na.b = 2", "duplicate key"},
        {"[a]\n[a]", "duplicate key"},
        {"a = 1\n[a]", "duplicate key"},
        {"a.b = 1\n[a]", "duplicate key"},
        {"[a]\nb.c = 1\n[a.b]", "duplicate key"},
        {"[a.b.c]\nz = 1\n[a]\nb.c.t = 1", "duplicate key"},
        {"[a]\n[[a]]", "duplicate key"},
        {"a = []\n[[a]]", "duplicate key"},
        {"[[a]]\n[a]", "duplicate key"},
        {"a = {b = 1}\na.c = 2", "cannot extend value of type inline table with a dotted key"},
        {"a = {b = 1}\n[a.c]", "cannot extend value of type inline table with a dotted key"},
        {"a = {b = {c = 1}, b.d = 2}", "cannot extend value of type inline table with a dotted key"},
        {"a = [1]\na.b = 2", "cannot extend value of type array with a dotted key"},
        {"a = [{}]\n[a.b]", "cannot extend value of type array with a dotted key"},
        {"a = 1\na.b = 2", "cannot extend value of type integer with a dotted key"},
        {"a = {b = 1, b = 2}", "duplicate key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string message = read_fail(c.text);
        // The frame is checked just for its opening words here, since
        // FrameShowsLineColumnGutterAndCarets compares complete frames.
        EXPECT_EQ(message.rfind("TOML parse error at line ", 0), 0u) << message;
        EXPECT_EQ(description_of(message), c.description) << message;
    }
}

// Arrays, inline tables, dotted keys and header paths each get their own check, as each can nest
// without the others. All must stop with the same description.
TEST(TomlReader, NestingBeyondTheLimitFailsInsteadOfOverflowingTheStack) {
    const std::string limit = "cannot recurse further; max recursion depth met";
    // None of these brackets is closed, so the reader has to give up at its depth limit on the way
    // in; going on to the end of the text would mean 100,000 nested levels.
    EXPECT_EQ(description_of(read_fail("a = " + std::string(100000, '['))), limit);
    std::string deep_inline = "a = ";
    for (int i = 0; i < 200; ++i) deep_inline += "{b = ";
    EXPECT_EQ(description_of(read_fail(deep_inline)), limit);
    // Ends up with 201 parts. A dotted key nests one table per part, so it needs the limit
    // although the text contains no brackets, both before an equals sign and inside a header.
    std::string long_key = "k";
    for (int i = 0; i < 200; ++i) long_key += ".k";
    EXPECT_EQ(description_of(read_fail(long_key + " = 1")), limit);
    EXPECT_EQ(description_of(read_fail("[" + long_key + "]")), limit);
    // 100 levels are fine.
    std::string ok = "a = " + std::string(100, '[') + std::string(100, ']');
    // Guards the other side: a limit lowered below 100 would reject this properly closed text.
    EXPECT_TRUE(read_toml(ok).ok());
}

// Whole messages are compared, so spacing, the line shown and the closing newline all count. The
// text's own line is quoted in the frame, and the gutter widens with the number of digits in the
// line number.
TEST(TomlReader, FrameShowsLineColumnGutterAndCarets) {
    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"a = 1\nb = 2\na = 3\n",
         "TOML parse error at line 3, column 1\n"
         "  |\n"
         "3 | a = 3\n"
         "  | ^\n"
         "duplicate key\n"},
        // Two-digit line number: three spaces in the gutter; the span covers the whole literal.
        {std::string(11, '\n') + "n = 9223372036854775808 # big",
         "TOML parse error at line 12, column 5\n"
         "   |\n"
         "12 | n = 9223372036854775808 # big\n"
         "   |     ^^^^^^^^^^^^^^^^^^^\n"
         "u64 value was too large\n"},
        // Columns count characters, carets count bytes of the span.
        {"\"\xC3\xA9t\xC3\xA9\" = 1\nx = 'caf\xC3\xA9' 'z'",
         "TOML parse error at line 2, column 12\n"
         "  |\n"
         "2 | x = 'caf\xC3\xA9' 'z'\n"
         "  |            ^^^\n"
         "unexpected content\n"},
        // Failure at the end of the text: one caret past the last character.
        {"a = [1,",
         "TOML parse error at line 1, column 5\n"
         "  |\n"
         "1 | a = [1,\n"
         "  |     ^\n"
         "unclosed array\n"},
        {"a = ",
         "TOML parse error at line 1, column 5\n"
         "  |\n"
         "1 | a = \n"
         "  |     ^\n"
         "missing value\n"},
        // A span running past the line end is cut at the line end.
        {"s = \"abc\nt = 1",
         "TOML parse error at line 1, column 5\n"
         "  |\n"
         "1 | s = \"abc\n"
         "  |     ^^^^\n"
         "invalid basic string\n"},
        {"[a]\nb = 1\n[a]",
         "TOML parse error at line 3, column 2\n"
         "  |\n"
         "3 | [a]\n"
         "  |  ^\n"
         "duplicate key\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(read_fail(c.text), c.message);
    }
}

// The order is by byte value: capital B (0x42) comes before a (0x61), and a key comes before a
// longer one that it begins, so a is ahead of aa. The order in the text has no influence.
TEST(TomlReader, TablesBecomeObjectsSortedByKey) {
    Value v = read_ok("b = 1\nB = 2\naa = 3\na = 4");
    std::string order;
    // Each key is appended and then its comma, so the last key is followed by one too, as the
    // expected text shows.
    for (const auto& [key, value] : v.as_object()) (order += key) += ",";
    EXPECT_EQ(order, "B,a,aa,b,");
}

// Tables no path can look into are left empty (an array of tables keeps its length); values
// already read stay, and failures anywhere are those of a full read.
TEST(TomlReader, SelectionLeavesUnwantedTablesEmpty) {
    // Gives one example of each treatment: a plain value in the root, a table wanted whole, a
    // table no path touches, and an array of tables of which one element is wanted.
    const char* text =
        "title = \"t\"\n"
        "[owner]\nname = \"o\"\n"
        "[db.conn]\nport = 1\n"
        "[[servers]]\nname = \"a\"\n[servers.extra]\nk = 1\n"
        "[[servers]]\nname = \"b\"\n[servers.extra]\nk = 2\n";
    // With these paths `servers[0]` stays as an empty object, since dropping it would move the
    // wanted element from index 1 to 0. `servers[1]` keeps its name although only `extra` is asked
    // for, and `db` stays as a key without its `conn`.
    const Selection selection = selection_of(".owner,.servers[1].extra");
    auto selected = read_toml(text, &selection);
    ASSERT_TRUE(selected) << selected.error().message;
    EXPECT_EQ(selected.value(),
              obj({
                  {"title", s("t")},
                  {"owner", obj({{"name", s("o")}})},
                  {"db", obj({})},
                  {"servers", arr({obj({}), obj({{"name", s("b")}, {"extra", obj({{"k", u(2)}})}})})},
              }));
    // Repeats a header whose table the selection dropped. The reader must still know that
    // `db.conn` was defined, or the selected read would accept a text that the full read refuses.
    const std::string bad = std::string(text) + "[db.conn]\n";
    auto full = read_toml(bad);
    auto failed = read_toml(bad, &selection);
    ASSERT_FALSE(full);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, full.error().message);
}

// The values of a table no path wants are read and checked but not built: what they would fail
// on, and the type names failures give them, are those of a full read.
TEST(TomlReader, UnwantedTablesFailAsAFullReadDoes) {
    // Most of these texts define a value in the unwanted table and then try to extend it with a
    // dotted key, so the failure names the value's type. The reader therefore has to remember the
    // type of something it did not build. The others fail inside the value itself: a repeated
    // inner key, an unclosed array, a bad escape and an impossible date.
    const Selection selection = selection_of(".kept");
    const char* failing[] = {
        "[t]\ns = 'a string longer than fifteen'\ns.x = 1",
        "[t]\na = [1, [2, 3], {k = 'v'}]\na.x = 1",
        "[t]\ni = {a = 1, b = {c = 'a string longer than fifteen'}}\ni.x = 1",
        "[t]\nd = 1979-05-27T07:32:00Z\nd.x = 1",
        "[t]\nf = nan\nf.x = 1",
        "[t]\nn = 1.5\nn.x = 1",
        "[t]\ni = {a = 1, a = 2}",
        "[t]\na = [1, 2\nb = 3",
        "[t]\ns = \"\\q\"",
        "[[t]]\na = [{b = 1}]\n[[t]]\nx = 1979-02-30",
    };
    for (const char* text : failing) {
        SCOPED_TRACE(text);
        // The wanted line goes in front for both reads, so line numbers and frames are the same in
        // the two messages.
        const std::string wanted = std::string("kept = [1, 'x']\n") + text;
        auto full = read_toml(wanted);
        auto selected = read_toml(wanted, &selection);
        ASSERT_FALSE(full);
        ASSERT_FALSE(selected);
        EXPECT_EQ(selected.error().message, full.error().message);
    }
    // The counterpart that succeeds: unwanted values must not disturb the wanted ones. `kept2`
    // begins with the selected name, so a match on the beginning alone would confuse the two.
    auto read = read_toml("kept = [1, 'x']\n[t]\na = [1, 'a string longer than fifteen']\n[kept2]\nb = 1",
                          &selection);
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(*read.value().as_object().find("kept"), arr({u(1), s("x")}));
}

// An element of an array of tables is finished when the next one begins, along its own route
// (nested arrays of tables too): a read along a selection must project as the full document does.
TEST(TomlReader, ClosedElementsOfArraysOfTablesKeepWhatThePathsSelect) {
    // Builds three elements of `a`, each with its own array `b`; one element of `b` holds a
    // further array `d`. Members and sub-tables differ from element to element, so something put
    // into the wrong one changes a projection.
    const char* text =
        "[[a]]\nn = 0\n[[a.b]]\nx = 1\ny = 2\n[[a.b]]\nx = 3\n[a.c]\nz = 4\n"
        "[[a]]\nn = 1\n[[a.b]]\nx = 5\n[[a.b]]\nx = 6\ny = 7\n[[a.b.d]]\nw = 8\n[[a.b.d]]\nw = 9\n"
        "[[a]]\n[[a.b]]\ny = 10\n[a.b.e]\nv = 11\n";
    auto full = read_toml(text);
    ASSERT_TRUE(full) << full.error().message;
    // The full read is pinned first, because it is the reference for the selected reads below.
    EXPECT_EQ(
        full.value(),
        obj({{"a", arr({obj({{"n", u(0)},
                             {"b", arr({obj({{"x", u(1)}, {"y", u(2)}}), obj({{"x", u(3)}})})},
                             {"c", obj({{"z", u(4)}})}}),
                        obj({{"n", u(1)},
                             {"b", arr({obj({{"x", u(5)}}),
                                        obj({{"x", u(6)},
                                             {"y", u(7)},
                                             {"d", arr({obj({{"w", u(8)}}), obj({{"w", u(9)}})})}})})}}),
                        obj({{"b", arr({obj({{"y", u(10)}, {"e", obj({{"v", u(11)}})}})})}})})}}));
    // The paths pick elements at the start, middle and end of the arrays, by index and with [],
    // and some look into one element while taking another whole. An element has to be right both
    // when a later one closes it and when the text ends.
    for (const char* paths : {".a[0].b[1].x", ".a[].b[].y", ".a[1].b[1].d[0],.a[2]", ".a[1].b[],.a[].n",
                              ".a[2].b[0].e,.a[0].c", ".a[1].b[1].d[1].w,.a[1]"}) {
        const std::vector<Dotpath> wanted = paths_of(paths);
        const Selection selection = build_selection(wanted);
        auto selected = read_toml(text, &selection);
        ASSERT_TRUE(selected) << paths << ": " << selected.error().message;
        // Projections are compared and not the documents themselves, because a selected read may
        // leave out what no path asks for. Both sides use the same paths and the same projection
        // arguments, so a difference must come from the reading.
        auto from_selected = project_document(selected.value(), wanted, true);
        auto from_full = project_document(full.value(), wanted, true);
        ASSERT_TRUE(from_selected && from_full) << paths;
        EXPECT_EQ(from_selected.value(), from_full.value()) << paths;
    }
}

TEST(TomlReader, LargeTablesStillDetectDuplicates) {
    std::string text;
    // Keys arrive in numeric order, which is not their sorted order: k10 sorts before k2. The
    // table therefore has to be put in order as well as searched for repeats.
    for (int k = 0; k < 100; ++k) {
        const std::string n = std::to_string(k);
        text += 'k' + n + " = " + n + '\n';
    }
    Value v = read_ok(text);
    EXPECT_EQ(v.as_object().size(), 100u);
    EXPECT_EQ(*v.as_object().find("k57"), u(57));
    // The repeated key comes as far as possible from its neighbours, at the end of a table with
    // 100 members, and must be found among the earlier ones.
    EXPECT_EQ(description_of(read_fail(text + "k42 = 1")), "duplicate key");
}

// Bare keys, bare values and basic strings are scanned many bytes at a time: whatever ends them,
// at whatever distance from their start, they end where a byte-by-byte reading ends them.
TEST(TomlReader, RunsOfAnyLengthEndAtTheirFirstStop) {
    // Trying each length from 1 to 40 moves the stopping byte through all positions of a block of
    // 8, 16 or 32 bytes, and past the end of the first one.
    for (size_t length = 1; length <= 40; ++length) {
        SCOPED_TRACE(length);
        std::string key;
        // Cycles through a lower-case letter, a capital, a digit, a dash and an underscore, so
        // each kind of bare-key character appears: length 7 gives "aZ9-_aZ".
        for (size_t k = 0; k < length; ++k) key += "aZ9-_"[k % 5];
        std::string text = key;
        text += " = 1\n";
        EXPECT_EQ(read_ok(text), obj({{key, u(1)}}));
        text = key;
        text += ".x=1";
        EXPECT_EQ(read_ok(text), obj({{key, obj({{"x", u(1)}})}}));
        // A byte outside the class right after the key.
        text = key;
        // These are the two bytes of é, both above the ASCII range. A scan that let them pass as
        // key characters would go on to the equals sign and accept the line.
        text += "\xC3\xA9 = 1";
        EXPECT_EQ(description_of(read_fail(text)), "invalid key-value pair");

        const std::string body(length, 'x');
        EXPECT_EQ(read_ok("s = \"" + body + "\""), obj({{"s", s(body)}}));
        // A tab is a control character but allowed in a string, so the scan must not fail on it.
        // The escaped quote must not end the string either, and decoding it means the value is no
        // plain copy of the text.
        EXPECT_EQ(read_ok("s = \"" + body + "\tz\u00e9\\\"\""), obj({{"s", s(body + "\tz\xC3\xA9\"")}}));
        EXPECT_EQ(read_ok("s = \"" + body + "\xC3\xA9\""), obj({{"s", s(body + "\xC3\xA9")}}));
        // DEL and the control characters are refused although a closing quote follows. 0x1F is the
        // highest control character below the space, so an upper bound one too low would let it
        // through.
        for (const char* stop : {"\x7F", "\x01", "\x1F"})
            EXPECT_EQ(description_of(read_fail("s = \"" + body + stop + "\"")), "invalid basic string");
        EXPECT_EQ(description_of(read_fail("s = \"" + body + "\n\"")), "invalid basic string");
        EXPECT_EQ(description_of(read_fail("s = \"" + body)), "invalid basic string");

        // A number's word ends at the first byte that cannot continue it.
        const std::string digits(std::min<size_t>(length, 18), '7');
        // Puts a comma after the first number and a bracket after the second, with no white space
        // to help. The digits are capped at 18 sevens, which fits a signed 64-bit integer; longer
        // runs would fail for their size and not for where they end.
        EXPECT_EQ(read_ok("n = [" + digits + "," + digits + ".5]"),
                  obj({{"n", arr({u(std::stoull(digits)), f(std::stod(digits + ".5"))})}}));
    }
}

// A header walks only the part of its path the header before it did not: the walk must still
// reach the last element of every array of tables on the way, and fail as a full walk fails.
TEST(TomlReader, HeadersSharingAPathReachTheSameTables) {
    // In the first case the two [a.b.c] headers are spelled alike but lie in different elements,
    // so the walk may not reuse the table from before the second [[a]]. In the second, [a.z.w] has
    // to go back above the array `b` to reach `z`. In the third, [a.b] comes after its own
    // sub-tables and still may add a member.
    const GrammarCase cases[] = {
        {"the same path below a new element", "[[a]]\n[a.b.c]\nx = 1\n[[a]]\n[a.b.c]\nx = 2",
         obj({{"a", arr({obj({{"b", obj({{"c", obj({{"x", u(1)}})}})}}),
                         obj({{"b", obj({{"c", obj({{"x", u(2)}})}})}})})}})},
        {"an array of tables inside the shared path",
         "[a.z]\n[[a.b]]\n[a.b.c]\nx = 1\n[[a.b]]\n[a.b.c]\ny = 2\n[a.z.w]",
         obj({{"a",
               obj({{"z", obj({{"w", obj({})}})},
                    {"b", arr({obj({{"c", obj({{"x", u(1)}})}}), obj({{"c", obj({{"y", u(2)}})}})})}})}})},
        {"paths that part and meet again", "[a.b.c]\n[a.d]\n[a.b.e]\n[a.b]\nf = 1",
         obj({{"a", obj({{"b", obj({{"c", obj({})}, {"e", obj({})}, {"f", u(1)}})}, {"d", obj({})}})}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_ok(c.text), c.expected);
    }
    // The shortened walk must not lose checks. In the second text [a.b.c] may appear once per
    // element, so the third occurrence is the duplicate. In the last, `c` is an integer set two
    // headers earlier, and the walk still has to notice that it cannot hold `e`.
    const std::pair<std::string, std::string> failures[] = {
        {"[a.b.c]\n[a.b.d]\n[a.b.c]", "duplicate key"},
        {"[[a]]\n[a.b.c]\n[[a]]\n[a.b.c]\n[a.b.c]", "duplicate key"},
        {"[a.b]\nc = 1\n[a.b.d]\n[a.b.c.e]", "cannot extend value of type integer with a dotted key"},
    };
    for (const auto& [text, description] : failures) {
        SCOPED_TRACE(text);
        EXPECT_EQ(description_of(read_fail(text)), description);
    }
}

// Tables are handed out again once finished: an element of an array of tables must hold only its
// own members, whatever the elements before it held (many members with their key index, open
// sub-tables, inline tables, tables a selection dropped), and still find its own duplicates.
TEST(TomlReader, TablesHandedOutAgainHoldOnlyTheirOwnMembers) {
    // `text` and `expected` are built side by side, one element per round, so the reference does
    // not come from the reader under test.
    std::string text;
    Array expected;
    for (int element = 0; element < 6; ++element) {
        text += "[[e]]\n";
        Object members;
        // Element 0 has 40 members, element 1 none, the others 3 to 11: a large index first,
        // then smaller tables reusing its room.
        const int count = element == 0 ? 40 : element == 1 ? 0 : 3 + 2 * element;
        for (int k = 0; k < count; ++k) {
            std::string key = "k";
            // Steps of 7 modulo 50 scatter the keys: element 0 gets k0, k7, k14 and so on, and k =
            // 8 wraps to k6. As 7 and 50 share no factor and fewer than 50 keys are made, none
            // repeats within an element, which would be a duplicate key.
            key += std::to_string((k * 7 + element) % 50);
            ((text += key) += " = ") += std::to_string(k);
            text += '\n';
            members.insert(key, u(static_cast<uint64_t>(k)));
        }
        const std::string number = std::to_string(element);
        ((text += "i = {a.b = ") += number) += "}\n";
        // The inline table has the same keys in each element, so the number it holds is what shows
        // whether the right one was read.
        members.insert("i", obj({{"a", obj({{"b", u(static_cast<uint64_t>(element))}})}}));
        // The flag's name differs per element (x0, x1, ...), so a member left over from an earlier
        // `sub` would appear beside the new one and break the comparison.
        std::string flag = "x";
        flag += number;
        ((text += "[e.sub]\n") += flag) += " = true\n";
        members.insert("sub", obj({{flag, b(true)}}));
        expected.push_back(Value::object(std::move(members)));
    }
    EXPECT_EQ(read_ok(text), obj({{"e", Value::array(expected)}}));

    // Wants just the last element, so the five before it are dropped while being read. Their
    // tables must not leak anything into the element that is kept.
    const Selection selection = selection_of(".e[5]");
    auto selected = read_toml(text, &selection);
    ASSERT_TRUE(selected) << selected.error().message;
    EXPECT_EQ(selected.value().as_object().find("e")->as_array()[5], expected[5]);

    // A seventh element must find a duplicate of its own, both for a plain key and, below, for a
    // repeated sub-table header. That the same headers return in each earlier element without
    // failing is shown by the successful read above.
    EXPECT_EQ(description_of(read_fail(text + "[[e]]\nk1 = 1\nk1 = 2\n")), "duplicate key");
    EXPECT_EQ(description_of(read_fail(text + "[[e]]\n[e.sub]\n[e.sub]\n")), "duplicate key");
}

// A text in pages of its own, as the command line holds a file it reads whole.
class MappedText {
public:
    // The mapping has to be writable for the copy. The text must not be empty, because mmap
    // refuses a length of zero.
    explicit MappedText(const std::string& text) : size_(text.size()) {
        void* address = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        EXPECT_NE(address, MAP_FAILED);
        data_ = static_cast<char*>(address);
        std::memcpy(data_, text.data(), size_);
    }
    // The destructor unmaps the pages, so a copy would unmap the same address a second time.
    MappedText(const MappedText&) = delete;
    MappedText& operator=(const MappedText&) = delete;
    ~MappedText() { munmap(data_, size_); }
    // Points straight into the mapping, so it is valid only while this object lives, and it shows
    // zeros where pages have been given back.
    std::string_view view() const { return {data_, size_}; }

private:
    char* data_;
    size_t size_;
};

// Each text is read twice, from a string that keeps its bytes and from pages the reader may give
// back. Values are compared after the pages are gone, so a value still pointing into them would
// differ. For failures the message and its position must agree, although the text before the
// failing place is no longer there to be counted again.
TEST(TomlReader, LinesGivenBackAsTheyAreReadChangeNoResult) {
    // Over 2 MiB of entries, so that the first megabytes go back before the text's end, where each
    // case fails on a place that spans lines (or reads to the end). The first line is long, and one
    // case starts with a byte order mark, so that columns and line numbers are counted from where
    // the held bytes start, not from the text's.
    std::string body = "title = \"" + std::string(5000, 't') + "\"\n";
    // 5 << 19 is 2,621,440 bytes, or 2.5 MiB. The arrays and the multi-line strings spread values
    // over several lines, so the reader is often in the middle of one when it passes a boundary.
    for (int i = 0; body.size() < (size_t{5} << 19); ++i) {
        const std::string n = std::to_string(i);
        body += "[[item]]\nname = \"item-" + n + "\"\nsizes = [\n  " + n + ",\n  2, # two\n]\n\n";
        body += "[item.meta]\nnote = \"\"\"\nline " + n + "\n\"\"\"\n";
    }
    // The tails fail in different ways: an unclosed array or inline table reports a place some
    // lines back, a repeated key or header depends on what was defined before it, and a lone
    // carriage return or a bad key fails on the spot. The first text has no tail and must succeed.
    const std::string cases[] = {
        body,
        "\xEF\xBB\xBF" + body + "x = [1,\n2,\n",
        body + "x = [1,\n2,\n",
        body + "[[item]]\nname = 1\nname = 2\n",
        body + "[item.meta]\n",
        body + "s = \"\"\"\nabc\n\\q\n\"\"\"\n",
        body + "t = {a = 1,\nb = 2,\n",
        body + "u = 1\r\nv = 2\rw = 3\n",
        body + "\xC3\xA9 = 1\n",
    };
    for (const std::string& text : cases) {
        // Labels the trace with the last entries and the tail, which is where the texts differ,
        // and not with megabytes of text.
        SCOPED_TRACE(text.substr(body.size() - 40));
        const auto kept = read_toml(text);
        MappedText mapped(text);
        // No selection is given, so the only difference from the read above is that the pages may
        // be discarded. Nothing can be read from the early part of `mapped` afterwards.
        const auto given_back = read_toml(mapped.view(), nullptr, true);
        ASSERT_EQ(given_back.ok(), kept.ok());
        if (kept.ok()) {
            EXPECT_EQ(given_back.value(), kept.value());
        } else {
            EXPECT_EQ(given_back.error().message, kept.error().message);
            // Guards the accesses below, as the position may be absent. Line, column and offset
            // are compared one by one because each is counted from the start of the text or of a
            // line and could be off on its own.
            ASSERT_TRUE(given_back.error().position && kept.error().position);
            EXPECT_EQ(given_back.error().position->line, kept.error().position->line);
            EXPECT_EQ(given_back.error().position->column, kept.error().position->column);
            EXPECT_EQ(given_back.error().position->offset, kept.error().position->offset);
        }
        // The pages of the first two steps were given back: they read as zeros now.
        EXPECT_EQ(mapped.view().substr(4096, 4096), std::string(4096, '\0'));
        // 3 << 19 is byte 1,572,864, in the middle of the second megabyte, so giving back just the
        // beginning of the text would not be enough.
        EXPECT_EQ(mapped.view().substr(size_t{3} << 19, 4096), std::string(4096, '\0'));
    }
}

// Detection is stricter than a look at the first line: a repeated key or an overflowing float
// makes it say no. It is wider than read_toml in one respect: 9223372036854775808 is too large for
// the reader but admitted here.
TEST(TomlDetection, AdmitsTomlWithIntegersUpToTheUnsignedMaximum) {
    // The integer limits are tried on both sides: 2^64 - 1 is admitted and 2^64 is not, -2^63 is
    // admitted and one less is not. Empty text, white space and comments alone count as TOML,
    // because they are valid empty documents.
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"  \n\t\n", true},
        {"# only a comment", true},
        {"a = 1\nb = 'x'", true},
        {"a = 9223372036854775808", true},
        {"a = 18446744073709551615", true},
        {"a = 0xffffffffffffffff", true},
        {"a = 18446744073709551616", false},
        {"a = -9223372036854775808", true},
        {"a = -9223372036854775809", false},
        {"a = 1e999", false},
        {"a = nan", true},
        {"key: value", false},
        {"{\"a\": 1", false},
        {"a = 1\na = 2", false},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(looks_like_toml(text), expected);
    }
}

}  // namespace
}  // namespace velk
