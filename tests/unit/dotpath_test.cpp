/*
 * Tests the path language: parsing one path into segments, splitting an argument at its commas,
 * and parsing a whole list. Splitting comes first and knows only brackets and quotes; each piece
 * is then parsed on its own, and the first failure ends the list. The tables pin down the accepted
 * forms and the exact error texts, so a change in wording or in the order of checks shows up here.
 */
#include "path/dotpath.h"

#include <gtest/gtest.h>

#include "error/app_error.h"

namespace velk {
namespace {

// These three short builders keep the expected segments in the tables readable.
PathSegment key(std::string k) { return PathSegment::make_key(std::move(k)); }
PathSegment idx(uint64_t i) { return PathSegment::make_index(i); }
PathSegment each() { return PathSegment::make_each(); }

struct ValidCase {
    const char* written;
    std::vector<PathSegment> segments;
    const char* text;  // the trimmed text the path keeps
};

TEST(DotpathParse, ValidPaths) {
    // A leading dot stands for the root, so "." has no segments and "..a" is the root followed by
    // .a. A number is an index only inside brackets: .0 is the key "0". Leading zeros are dropped
    // from the index but kept in the text, so .items[007] gives 7 and still reads [007]. Trimming
    // removes Unicode white space too, such as U+3000. The largest index is 2^64 - 1.
    const ValidCase cases[] = {
        {".", {}, "."},
        {" \t.\u3000", {}, "."},
        {".metadata.name", {key("metadata"), key("name")}, ".metadata.name"},
        {"metadata.name", {key("metadata"), key("name")}, "metadata.name"},
        {"['quoted.key']", {key("quoted.key")}, "['quoted.key']"},
        {".['quoted.key']", {key("quoted.key")}, ".['quoted.key']"},
        {"[\"quoted.key\"]", {key("quoted.key")}, "[\"quoted.key\"]"},
        {"['']", {key("")}, "['']"},
        {"['say \"hi\"']", {key("say \"hi\"")}, "['say \"hi\"']"},
        {"[\"it's\"]", {key("it's")}, "[\"it's\"]"},
        {"['a,b [c] d']", {key("a,b [c] d")}, "['a,b [c] d']"},
        {".items[0]", {key("items"), idx(0)}, ".items[0]"},
        {"items[0]", {key("items"), idx(0)}, "items[0]"},
        {".items[007]", {key("items"), idx(7)}, ".items[007]"},
        {".items[].name", {key("items"), each(), key("name")}, ".items[].name"},
        {"items[0]name", {key("items"), idx(0), key("name")}, "items[0]name"},
        {"[0][1]", {idx(0), idx(1)}, "[0][1]"},
        {"[]", {each()}, "[]"},
        {".a[].b[]", {key("a"), each(), key("b"), each()}, ".a[].b[]"},
        {"['a']['b']", {key("a"), key("b")}, "['a']['b']"},
        {".my-key_2", {key("my-key_2")}, ".my-key_2"},
        {".[0]", {idx(0)}, ".[0]"},
        {"..a", {key("a")}, "..a"},
        {".0", {key("0")}, ".0"},
        {"0", {key("0")}, "0"},
        {".a[18446744073709551615]", {key("a"), idx(18446744073709551615ull)}, ".a[18446744073709551615]"},
        {"['caf\u00e9']['\u00e9t\u00e9']",
         {key("caf\u00e9"), key("\u00e9t\u00e9")},
         "['caf\u00e9']['\u00e9t\u00e9']"},
    };
    for (const ValidCase& c : cases) {
        SCOPED_TRACE(c.written);
        Result<Dotpath> path = parse_dotpath(c.written);
        // Stops before value() is read from a failed result, and prints the parser's own message.
        ASSERT_TRUE(path.ok()) << message_text(path.error());
        EXPECT_EQ(path.value().segments, c.segments);
        EXPECT_EQ(path.value().text, c.text);
    }
}

// Used for single paths and for lists alike; in the list test the written text is the whole
// argument.
struct FailureCase {
    const char* written;
    const char* message;  // the whole displayed text
};

TEST(DotpathParse, Failures) {
    // The check that fails first decides the message. The index with 23 digits has no closing
    // bracket either, but its size is reported because the number is read before the bracket. A
    // dot after a key demands another key, so .a.[0] fails although .[0] is valid. Letters outside
    // ASCII need quotes.
    const FailureCase cases[] = {
        {".a.", "invalid dotpath \".a.\": expected a key after '.'"},
        {"..", "invalid dotpath \"..\": expected a key after '.'"},
        {"...a", "invalid dotpath \"...a\": expected a key after '.'"},
        {".a.[0]", "invalid dotpath \".a.[0]\": expected a key after '.'"},
        {".a[", "invalid dotpath \".a[\": expected an index, '[]' or a quoted key"},
        {".a[-1]", "invalid dotpath \".a[-1]\": expected an index, '[]' or a quoted key"},
        {".a[+1]", "invalid dotpath \".a[+1]\": expected an index, '[]' or a quoted key"},
        {".a[ 0]", "invalid dotpath \".a[ 0]\": expected an index, '[]' or a quoted key"},
        {".a[x]", "invalid dotpath \".a[x]\": expected an index, '[]' or a quoted key"},
        {".a[0", "invalid dotpath \".a[0\": expected ']' after index"},
        {".a[0 ]", "invalid dotpath \".a[0 ]\": expected ']' after index"},
        {".a[18446744073709551616]", "invalid dotpath \".a[18446744073709551616]\": index is too large"},
        {".a[99999999999999999999999", "invalid dotpath \".a[99999999999999999999999\": index is too large"},
        {".a['b", "invalid dotpath \".a['b\": unterminated quoted key"},
        {".a[\"b'", "invalid dotpath \".a[\\\"b'\": unterminated quoted key"},
        {".a['b'", "invalid dotpath \".a['b'\": expected ']' after quoted key"},
        {".a['b'x]", "invalid dotpath \".a['b'x]\": expected ']' after quoted key"},
        {".a b", "invalid dotpath \".a b\": unexpected character ' '"},
        {".a!b", "invalid dotpath \".a!b\": unexpected character '!'"},
        {".caf\u00e9", "invalid dotpath \".caf\u00e9\": unexpected character '\u00e9'"},
        {".a\tb", "invalid dotpath \".a\\tb\": unexpected character '\\t'"},
        {"a]", "invalid dotpath \"a]\": unexpected character ']'"},
        {".a'", "invalid dotpath \".a'\": unexpected character '\\''"},
        {".a\"", "invalid dotpath \".a\\\"\": unexpected character '\"'"},
        {".a\u0301", "invalid dotpath \".a\\u{301}\": unexpected character '\\u{301}'"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.written);
        Result<Dotpath> path = parse_dotpath(c.written);
        ASSERT_FALSE(path.ok());
        EXPECT_EQ(path.error().kind, ErrorKind::path_syntax);
        EXPECT_EQ(message_text(path.error()), c.message);
    }
}

struct SplitCase {
    const char* argument;
    std::vector<std::string> pieces;
};

TEST(DotpathSplit, TopLevelCommasOnly) {
    // A comma splits only outside brackets and quotes. Inside double quotes an apostrophe is plain
    // text, so ["x',y"] stays whole. An unclosed quote swallows the rest, and a stray ] also keeps
    // the following comma from splitting. Such pieces are passed on unchanged for the parser to
    // reject. Empty pieces are kept, and an empty argument gives one empty piece, not none.
    const SplitCase cases[] = {
        {".a,.b", {".a", ".b"}},
        {" .a , .b ", {".a", ".b"}},
        {".a,\u00a0.b\u2003", {".a", ".b"}},
        {"['a,b'],.other", {"['a,b']", ".other"}},
        {"[\"x',y\"],z", {"[\"x',y\"]", "z"}},
        {"[0,1]", {"[0,1]"}},
        {"a],b", {"a],b"}},
        {"['open,.b,.c", {"['open,.b,.c"}},
        {".a,,.b", {".a", "", ".b"}},
        {".a,", {".a", ""}},
        {"", {""}},
        {"  ", {""}},
        {".a,.a", {".a", ".a"}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(split_path_list(c.argument), c.pieces);
    }
}

TEST(DotpathParsePaths, ListInOrderWithDuplicates) {
    // Pieces are trimmed before parsing, and a path given twice stays twice, in the order written.
    Result<std::vector<Dotpath>> paths = parse_paths(" .a , b[0],.a ");
    ASSERT_TRUE(paths.ok());
    ASSERT_EQ(paths.value().size(), 3u);
    EXPECT_EQ(paths.value()[0].text, ".a");
    EXPECT_EQ(paths.value()[1].text, "b[0]");
    EXPECT_EQ(paths.value()[2].text, ".a");
}

TEST(DotpathParsePaths, Failures) {
    // A blank argument is told apart from a blank piece. The former says "no paths given" and
    // shows the argument untrimmed; the latter, as after the comma in ".a,", says "empty path" and
    // shows the empty piece.
    const FailureCase cases[] = {
        {"", "invalid dotpath \"\": no paths given"},
        {" \t ", "invalid dotpath \" \\t \": no paths given"},
        {".a,,.b", "invalid dotpath \"\": empty path"},
        {".a,", "invalid dotpath \"\": empty path"},
        {",", "invalid dotpath \"\": empty path"},
        {"[0,1]", "invalid dotpath \"[0,1]\": expected ']' after index"},
        {"a],b", "invalid dotpath \"a],b\": unexpected character ']'"},
        // The first bad piece wins.
        {".a.,.b[", "invalid dotpath \".a.\": expected a key after '.'"},
        {".ok, .b[x] ,.c.", "invalid dotpath \".b[x]\": expected an index, '[]' or a quoted key"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.written);
        Result<std::vector<Dotpath>> paths = parse_paths(c.written);
        ASSERT_FALSE(paths.ok());
        EXPECT_EQ(paths.error().kind, ErrorKind::path_syntax);
        // The message quotes only the failing piece, trimmed: for ".ok, .b[x] ,.c." it names
        // .b[x], and the bad .c. after it goes unmentioned.
        EXPECT_EQ(message_text(paths.error()), c.message);
    }
}

}  // namespace
}  // namespace velk
