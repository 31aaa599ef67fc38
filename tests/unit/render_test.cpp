/*
 * Checks how selected values become output text, either as one document or line by line. Small
 * helpers wrap the appending functions, so a test gets a finished string or the error. The
 * document tests cover the wrapping of several results, the limits of TOML and the white space at
 * the end of the text; the line tests contrast ndjson with raw.
 */
#include "output/render.h"

#include <gtest/gtest.h>

#include "projection_reference.h"
#include "test_helpers.h"

namespace velk {
namespace {

using namespace velk::test;

// Only auto_ looks at the input: ndjson stays ndjson and the other three become json. An explicit
// choice is returned unchanged.
TEST(ResolveOutputFormat, AutoFollowsInput) {
    EXPECT_EQ(resolve_output_format(OutputFormat::auto_, InputFormat::ndjson), OutputFormat::ndjson);
    for (InputFormat in : {InputFormat::json, InputFormat::yaml, InputFormat::toml}) {
        EXPECT_EQ(resolve_output_format(OutputFormat::auto_, in), OutputFormat::json);
    }
    for (OutputFormat out : {OutputFormat::json, OutputFormat::yaml, OutputFormat::toml, OutputFormat::ndjson,
                             OutputFormat::raw}) {
        EXPECT_EQ(resolve_output_format(out, InputFormat::ndjson), out);
        EXPECT_EQ(resolve_output_format(out, InputFormat::yaml), out);
    }
}

// Starts from an empty string and drops it on failure, so partly written text never reaches a
// test.
Result<std::string> render_document(std::vector<Value> results, OutputFormat format, bool pretty) {
    std::string out;
    Status<> status = append_document(out, std::move(results), format, pretty);
    if (!status) return std::move(status).error();
    return out;
}

Result<std::string> render_line(const SelectedValue& entry, OutputFormat format) {
    std::string line;
    Status<> status = append_line(line, entry.path, entry.value, format);
    if (!status) return std::move(status).error();
    return line;
}

// Folds a failure into "kind: message", which lets one string comparison check either outcome.
std::string rendered(std::vector<Value> results, OutputFormat format, bool pretty = false) {
    Result<std::string> text = render_document(std::move(results), format, pretty);
    if (!text) return std::string(kind_name(text.error().kind)) + ": " + message_text(text.error());
    return text.value();
}

// Only a count other than one adds an array: no results give [], and two give an array of two. A
// single result that is itself an array prints as [1], not [[1]].
TEST(RenderDocument, OneResultAsItselfOthersAsArray) {
    EXPECT_EQ(rendered({obj({{"a", u(1)}})}, OutputFormat::json), R"({"a":1})");
    EXPECT_EQ(rendered({}, OutputFormat::json), "[]");
    EXPECT_EQ(rendered({u(1), obj({{"a", u(2)}})}, OutputFormat::json), R"([1,{"a":2}])");
    EXPECT_EQ(rendered({arr({u(1)})}, OutputFormat::json), "[1]");
    EXPECT_EQ(rendered({obj({{"a", arr({u(1)})}})}, OutputFormat::json, true),
              "{\n  \"a\": [\n    1\n  ]\n}");
}

// Zero or several results are wrapped in an array before the root is checked, so {} and {1, 2} are
// both refused as "an array", even though neither holds an array value.
TEST(RenderDocument, TomlRootMustBeAnObject) {
    const struct {
        std::vector<Value> results;
        const char* kind;
    } cases[] = {
        {{s("x")}, "a string"},   {{u(1), u(2)}, "an array"}, {{}, "an array"},        {{null()}, "null"},
        {{b(true)}, "a boolean"}, {{f(1.5)}, "a number"},     {{arr({})}, "an array"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        Result<std::string> text = render_document(c.results, OutputFormat::toml, false);
        ASSERT_FALSE(text.ok());
        EXPECT_EQ(text.error().kind, ErrorKind::serialize);
        EXPECT_EQ(
            message_text(text.error()),
            std::string("cannot serialize result as toml: TOML root must be a table, but the result is ") +
                c.kind);
    }
}

// The pretty flag makes no difference to this YAML text.
TEST(RenderDocument, YamlAndTomlLoseTrailingWhiteSpace) {
    EXPECT_EQ(rendered({obj({{"a", u(1)}})}, OutputFormat::yaml), "a: 1");
    EXPECT_EQ(rendered({obj({{"a", u(1)}})}, OutputFormat::yaml, true), "a: 1");
    EXPECT_EQ(rendered({u(1), u(2)}, OutputFormat::yaml), "- 1\n- 2");
    EXPECT_EQ(rendered({obj({{"t", obj({{"k", s("v")}})}})}, OutputFormat::toml), "[t]\nk = \"v\"");
    // A string ending in blanks keeps them when they are not at the end of the text.
    EXPECT_EQ(rendered({obj({{"a", s("x ")}, {"b", u(1)}})}, OutputFormat::toml), "a = \"x \"\nb = 1");
}

TEST(RenderDocument, YamlKeepsWhiteSpaceThatIsScalarContent) {
    // The last scalar of the text may end in white space that belongs to the value: the line
    // feeds of a keep-chomping block scalar, or a non-ASCII space in a plain scalar. Only the
    // writer's closing line feed may go, or the printed YAML would read back as another value.
    struct Case {
        Value value;
        const char* text;
    };
    // In the first row the writer ends with two line feeds, one belonging to the value and one
    // closing the text. Removing just the closing one leaves "  a\n"; the second row keeps two in
    // the same way. The last two rows end in U+00A0 and U+3000, which a trim of all Unicode spaces
    // would eat.
    const Case cases[] = {
        {obj({{"k", s("a\n\n")}}), "k: |+\n  a\n"},
        {arr({s("a\n\n\n")}), "- |+\n  a\n\n"},
        {s("\n"), "|2+\n"},
        {obj({{"k", s("a\xC2\xA0")}}), "k: a\xC2\xA0"},
        {s("\xE3\x80\x80"), "\xE3\x80\x80"},
    };
    for (const Case& c : cases) EXPECT_EQ(rendered({c.value}, OutputFormat::yaml), c.text);
}

// TOML has no null, so the object passes the root check and the failure comes from the writer,
// deeper in the value.
TEST(RenderDocument, WriterFailuresBecomeSerialize) {
    EXPECT_EQ(rendered({obj({{"a", arr({null()})}})}, OutputFormat::toml),
              "serialize: cannot serialize result as toml: unsupported unit type");
}

// The ndjson form escapes the line feed inside the string, which keeps each value on one line. The
// raw form writes it as it is, so one value can span several lines. An object has no raw form and
// is refused.
TEST(RenderLine, NdjsonAndRaw) {
    const SelectedValue text{".a", s("x\ny")};
    EXPECT_EQ(render_line(text, OutputFormat::ndjson).value(), "\"x\\ny\"");
    EXPECT_EQ(render_line(text, OutputFormat::raw).value(), "x\ny");
    const SelectedValue object{".o", obj({{"k", arr({u(1), null()})}})};
    EXPECT_EQ(render_line(object, OutputFormat::ndjson).value(), R"({"k":[1,null]})");
    Result<std::string> refused = render_line(object, OutputFormat::raw);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind, ErrorKind::raw_non_scalar);
}

}  // namespace
}  // namespace velk
