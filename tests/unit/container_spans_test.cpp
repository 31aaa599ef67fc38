/*
 * Tests the index of JSON containers that lets a parser jump over parts a selection does not need.
 * The text is indexed first, the finished index is handed to a parser, and the outcome is compared
 * with an ordinary read of the same text. The last test looks into the index itself to see which
 * containers it keeps and where they end.
 */
#include "formats/json/container_spans.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/json/json.h"
#include "formats/json/parser.h"
#include "test_helpers.h"

namespace velk {
namespace {

using namespace velk::test;

// Wraps the inner text in that many arrays: nested(2, "1") gives [[1]].
std::string nested(int levels, const std::string& inside) {
    return std::string(static_cast<size_t>(levels), '[') + inside +
           std::string(static_cast<size_t>(levels), ']');
}

// The read along a selection with the containers another thread indexed from `from` on.
Result<Value, FormatError> read_stepping_over(const std::string& text, size_t from,
                                              const Selection& selection) {
    // The index is filled before the parser starts and is passed by pointer, so it has to outlive
    // the read. Everything runs on one thread here, which makes each outcome repeatable.
    json::ContainerSpans spans(1);
    json::index_ahead(text, from, spans);
    TreeBuilder builder;
    json::Parser parser(text, builder);
    parser.step_over(&spans);
    Value value;
    if (!parser.read_text(value, &selection)) return parser.failure();
    return value;
}

// Stepping over containers found sound ahead changes nothing: the same value or the same failure
// at the same place, wherever the indexing starts (inside strings too), and however deep the
// containers stepped over would have nested.
TEST(ContainerSpans, SteppingOverCheckedContainersReadsLikeWalkingThem) {
    // Some texts are broken inside a part the selection skips, such as [} or the escape \q, and
    // must still fail. The nested ones reach 127, 128 and 128 levels once the objects around them
    // are counted, so a jump has to add the levels of the skipped container to those already open.
    const std::vector<std::string> texts = {
        "{\n \"skip\": {\"a\": [1, {\"b\": \"x]}\"}, [[]]],\n \"c\": \"{\\\"\"},\n \"keep\": [\n  {\"d\": "
        "1}\n ]\n}\n",
        "[\n{\"keep\": 1, \"other\": {\"a\": [2,\n3]}},\n{\"keep\": 2, \"other\": [{\n}]}\n]",
        "{\n\"skip\": [1, {\"a\": [}]\n, \"keep\": 1}",
        "{\n\"skip\": [1, {\"a\": \"\\q\"}]\n, \"keep\": 1}",
        "{\n\"skip\": [{\"a\":\n1}], \"keep\": 2, \"later\": {\"x\": [tru]}\n}",
        "{\"keep\": 1, \"skip\":\n" + nested(126, "1") + "}",
        "{\"keep\": 1, \"skip\":\n" + nested(127, "1") + "}",
        "{\"keep\": {\"skip\":\n" + nested(126, "1") + "}}",
        "[\n\"a\nb\", {\"keep\": 1}]",
    };
    // Covers a top-level object as well as an array of objects; everything outside "keep" is a
    // candidate for stepping over.
    const Selection keep = selection_of(".keep,[].keep");
    for (const std::string& text : texts) {
        const auto walked = read_json(text, &keep);
        // Every byte offset is tried, so indexing also starts in the middle of strings, numbers
        // and escapes, where a bracket may be mere text.
        for (size_t from = 0; from < text.size(); ++from) {
            SCOPED_TRACE(testing::Message() << text << " indexed from " << from);
            const auto stepped = read_stepping_over(text, from, keep);
            // Stops here on a mismatch, because the lines below read the value or the error of
            // both results.
            ASSERT_EQ(stepped.ok(), walked.ok());
            if (walked) {
                EXPECT_EQ(stepped.value(), walked.value());
            } else {
                EXPECT_EQ(stepped.error().message, walked.error().message);
            }
        }
    }
}

TEST(ContainerSpans, KeepsLongContainersInOrderOfOpening) {
    // The 300 spaces make the outer array and the array under "c" long; the object holding "c" is
    // long because it contains that array.
    const std::string text =
        "{\n\"a\": [" + std::string(300, ' ') + "{\"b\": 1}, {\"c\": [" + std::string(300, ' ') + "]}]}";
    json::ContainerSpans spans;
    json::index_ahead(text, 0, spans);
    const size_t outer = text.find('[');
    const size_t inner_object = text.find("{\"c\"");
    const size_t inner_array = text.find('[', inner_object);
    // The lookups go forward through the text. The short object opens before the second of them,
    // so it is looked up in an index of its own.
    for (const size_t open : {outer, inner_object, inner_array}) {
        const auto span = spans.at(open);
        ASSERT_TRUE(span) << open;
        // The end is one past the closing bracket, so the character before it must close what was
        // opened.
        EXPECT_EQ(text[span->end - 1], text[open] == '[' ? ']' : '}');
    }
    // Levels include the container itself: an array with nothing nested inside counts 1.
    EXPECT_EQ(spans.at(inner_array)->levels, 1);
    // Short containers are not kept: {"b": 1}.
    json::ContainerSpans again;
    json::index_ahead(text, 0, again);
    EXPECT_FALSE(again.at(text.find("{\"b\"")));
}

}  // namespace
}  // namespace velk
