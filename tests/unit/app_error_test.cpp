/*
 * Checks the wording of error messages, the exit status and hint of error kinds, the quoting of
 * unusual characters and the one-line JSON envelope. Expected texts are spelled out in full, so a
 * change of a single character in the output fails a test. The quoting cases call the quoting
 * functions directly, while the path and name errors show the same escapes inside whole messages.
 */
#include "error/app_error.h"

#include <gtest/gtest.h>

#include "main/envelope.h"
#include "text/quoting.h"

namespace velk {
namespace {

TEST(AppError, MessageTemplates) {
    // The escaping case goes in as a, tab, "b" in double quotes and a backslash, and must come out
    // with each of those special characters escaped. The two not-found cases show that the
    // "nearest existing" part is left out when there is no suggestion, and the collision case that
    // a single quote stays bare inside double quotes.
    const std::pair<AppError, const char*> cases[] = {
        {AppError::usage("no paths given"), "no paths given"},
        {AppError::io("No such file or directory (os error 2)"),
         "could not read input: No such file or directory (os error 2)"},
        {AppError::parse("json", "expected value at line 1 column 1"),
         "could not parse input as json: expected value at line 1 column 1"},
        {AppError::path_syntax("", "empty path"), "invalid dotpath \"\": empty path"},
        {AppError::path_syntax("a\t\"b\"\\", "x"), "invalid dotpath \"a\\t\\\"b\\\"\\\\\": x"},
        {AppError::path_not_found(".a.nmae", std::string("name")),
         "path .a.nmae not found; nearest existing: name"},
        {AppError::path_not_found(".zz", std::nullopt), "path .zz not found"},
        {AppError::type_mismatch(".count.x", "an object", "a number"),
         "path .count.x: expected an object but found a number"},
        {AppError::name_collision("na'me"),
         "flat output has a name collision on \"na'me\"; use the default structured output or rename with a "
         "quoted path"},
        {AppError::raw_non_scalar(".meta.tags", "an array"),
         "raw output requires scalar values, but .meta.tags is an array"},
        {AppError::serialize("toml", "unsupported unit type"),
         "cannot serialize result as toml: unsupported unit type"},
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(message_text(error), text);
}

TEST(AppError, StatusesAndHints) {
    // The statuses fall into three groups: 1 when a path doesn't fit the data, 2 when reading,
    // parsing or serializing fails, and 3 when the request itself can't be accepted.
    EXPECT_EQ(exit_status(ErrorKind::path_not_found), 1);
    EXPECT_EQ(exit_status(ErrorKind::type_mismatch), 1);
    EXPECT_EQ(exit_status(ErrorKind::io), 2);
    EXPECT_EQ(exit_status(ErrorKind::parse), 2);
    EXPECT_EQ(exit_status(ErrorKind::serialize), 2);
    EXPECT_EQ(exit_status(ErrorKind::usage), 3);
    EXPECT_EQ(exit_status(ErrorKind::path_syntax), 3);
    EXPECT_EQ(exit_status(ErrorKind::name_collision), 3);
    EXPECT_EQ(exit_status(ErrorKind::raw_non_scalar), 3);
    // A kind may have no hint, so the result is tested for emptiness here and dereferenced just
    // below.
    EXPECT_FALSE(hint_text(ErrorKind::parse));
    EXPECT_EQ(*hint_text(ErrorKind::raw_non_scalar), "use --output json to keep structure");
}

TEST(Quoting, EscapesNonPrintableCharacters) {
    // The second text is built with an explicit length, because a plain literal would end at its
    // leading NUL. Invisible or combining characters are expected as hex escapes, whereas é and 漢
    // pass through unchanged.
    const std::pair<std::string, const char*> cases[] = {
        {"plain é 漢", "\"plain é 漢\""},
        {std::string("\0\r\n", 3), "\"\\0\\r\\n\""},
        {"'", "\"'\""},
        {"\x7F\xC2\xA0", "\"\\u{7f}\\u{a0}\""},                  // DEL, no-break space
        {"e\xCC\x81", "\"e\\u{301}\""},                          // combining acute accent
        {"\xE2\x80\x8B\xEE\x80\x80", "\"\\u{200b}\\u{e000}\""},  // format char, private use
    };
    for (const auto& [text, quoted] : cases) {
        std::string out;
        append_path_quoted(out, text);
        EXPECT_EQ(out, quoted);
    }
    // All four calls append to the same string, which also shows that earlier content is kept.
    // Compared with the path form, the roles of the two quotes are swapped.
    std::string chars;
    append_char_quoted(chars, '\'');
    append_char_quoted(chars, '"');
    append_char_quoted(chars, ' ');
    append_char_quoted(chars, '\t');
    EXPECT_EQ(chars,
              "'\\''"
              "'\"'"
              "' '"
              "'\\t'");
}

TEST(Envelope, CompactSortedOneLine) {
    // Keys come in alphabetical order at both levels, with no spaces between tokens and a line
    // feed at the end.
    EXPECT_EQ(
        error_envelope_text(AppError::usage("no paths given")),
        "{\"error\":{\"exit_code\":3,\"hint\":\"see `velk --help` or `velk schema`\",\"kind\":\"usage\","
        "\"message\":\"no paths given\"}}\n");
    // A parse error has no hint, so the key is absent rather than null. The quotes and line feed
    // in the detail must be escaped, which keeps the envelope on one line.
    EXPECT_EQ(error_envelope_text(AppError::parse("json", "a \"b\"\nc")),
              "{\"error\":{\"exit_code\":2,\"kind\":\"parse\",\"message\":\"could not parse input as json: a "
              "\\\"b\\\"\\nc\"}}\n");
}

}  // namespace
}  // namespace velk
