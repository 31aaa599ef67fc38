/*
 * Tests how the format of an input text is recognised from its content alone: JSON, then NDJSON,
 * then TOML, with YAML for whatever is left. One shared table of texts serves two tests, first for
 * the format and then for the JSON value that detection hands back. That value must equal what a
 * separate read of the same text gives.
 */
#include "input/detect_format.h"

#include <gtest/gtest.h>

#include <string>

#include "formats/toml/toml.h"
#include "input/read_document.h"
#include "test_helpers.h"

namespace velk {
namespace {

using namespace velk::test;

// Keeps only the format; the value that was read along the way is dropped.
InputFormat detect_format(std::string_view text) { return detect_and_read_json(text).format; }

struct DetectCase {
    std::string text;
    InputFormat format;
};

// A blank line between two JSON lines does not count against NDJSON, even when it holds a no-break
// space (C2 A0). Cut-off JSON such as {"a": 1 is no error here: it falls through to YAML.
const DetectCase kCases[] = {
    {"{\"a\":1}", InputFormat::json},
    {" [1, 2]\n", InputFormat::json},
    {"{\"a\":1}\n\n\n", InputFormat::json},
    {"\"text\"", InputFormat::json},
    {"{\"a\":1}\n{\"b\":2}", InputFormat::ndjson},
    {"{\"a\":1}\n{\"b\":2}\n", InputFormat::ndjson},
    {"{\"a\":1}\r\n\r\n{\"b\":2}\r\n", InputFormat::ndjson},
    {"1\n2", InputFormat::ndjson},
    {"1\n \xC2\xA0\n2\n", InputFormat::ndjson},
    {"{\"a\":1}\nkey: value\n", InputFormat::yaml},
    {"{\"a\": 1", InputFormat::yaml},
    {"key: value", InputFormat::yaml},
    {"- 1\n- 2\n", InputFormat::yaml},
    // One JSON line and a line of non-JSON white space: neither JSON nor two NDJSON lines.
    {"{\"a\":1}\n\xC2\xA0\n", InputFormat::yaml},
};

TEST(DetectFormat, JsonThenNdjsonElseYaml) {
    for (const auto& c : kCases) {
        EXPECT_EQ(detect_format(c.text), c.format) << "text: " << c.text;
    }
}

TEST(DetectFormat, TomlTierComesBeforeYaml) {
    EXPECT_TRUE(looks_like_toml("a = 1"));
    // Blank and comment-only texts count as TOML, not YAML. The large number is 2^64 - 1, above
    // the signed 64-bit range, and still must not push the text on to YAML.
    const DetectCase cases[] = {
        {"", InputFormat::toml},
        {"  \n\t\n", InputFormat::toml},
        {"# only a comment\n", InputFormat::toml},
        {"a = 1\nb = 2\n", InputFormat::toml},
        {"big = 18446744073709551615\n", InputFormat::toml},
        {"key: value", InputFormat::yaml},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(detect_format(c.text), c.format) << "text: " << c.text;
    }
}

TEST(DetectAndReadJson, SameAsDetectingThenReading) {
    const Selection only_a = selection_of(".a");
    for (const auto& c : kCases) {
        // The table's formats were stated without a selection, so this also shows that selecting
        // .a does not change what is detected.
        Detection detected = detect_and_read_json(c.text, &only_a);
        EXPECT_EQ(detected.format, c.format) << "text: " << c.text;
        // A value comes back for JSON only; for the other formats the text still has to be read.
        ASSERT_EQ(detected.json.has_value(), c.format == InputFormat::json) << "text: " << c.text;
        if (detected.json) {
            auto expected = read_document(c.text, InputFormat::json, &only_a);
            ASSERT_TRUE(expected);
            // A JSON text is a single document, so the first entry of the list is the whole
            // result.
            EXPECT_EQ(*detected.json, expected.value()[0]) << "text: " << c.text;
        }
    }
}

}  // namespace
}  // namespace velk
