#include <gtest/gtest.h>

#include <string>

#include "formats/yaml/event_parser.h"

namespace velk::yaml {
namespace {

// Every event with its kind, place and scalar text, then how the parsing ended.
std::string trace(std::string_view text, bool run_ahead, size_t stop_after = SIZE_MAX) {
    YamlEventParser parser(text, run_ahead);
    std::string out;
    for (size_t count = 0; count < stop_after; ++count) {
        const yaml_event_t* event = parser.next();
        if (event == nullptr) return out + "failed: " + parser.error_message();
        out.append(std::to_string(event->type)).append("@").append(std::to_string(event->start_mark.line));
        out.append(":").append(std::to_string(event->start_mark.column));
        if (event->type == YAML_SCALAR_EVENT) {
            out.append("=").append(reinterpret_cast<const char*>(event->data.scalar.value),
                                   event->data.scalar.length);
        }
        out += "\n";
        if (event->type == YAML_NO_EVENT) return out;
    }
    return out + "stopped";
}

std::string long_sequence(size_t items, std::string_view tail) {
    std::string text = "items:\n";
    for (size_t i = 0; i < items; ++i) text += "- {name: n" + std::to_string(i) + ", v: [1, 2]}\n";
    return text + std::string(tail);
}

// Parsing ahead on a second thread hands out the same events, in the same order, and ends the same
// way as parsing on demand, also when the caller stops early or a failure lies batches ahead.
TEST(YamlEventParser, RunningAheadChangesNothing) {
    const std::string inputs[] = {
        "",
        "a: 1\n",
        "a: [1, 2\n",
        "--- 1\n--- 2\n",
        "\xFF",
        "key: \"unterminated\n",
        long_sequence(5000, ""),
        long_sequence(5000, "bad: [\n"),
        long_sequence(5000, "--- second\n"),
        long_sequence(30000, "  - wrong indentation\n"),
    };
    for (const std::string& text : inputs) {
        SCOPED_TRACE(text.substr(0, 40));
        EXPECT_EQ(trace(text, true), trace(text, false));
        EXPECT_EQ(trace(text, true, 3), trace(text, false, 3));
        EXPECT_EQ(trace(text, true, 5000), trace(text, false, 5000));
    }
}

}  // namespace
}  // namespace velk::yaml
