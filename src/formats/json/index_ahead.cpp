/*
 * Walks the text from just past a line feed, has the parser check each container it meets, and
 * publishes the spans of those that pass. Strings are skipped whole, so a bracket inside one opens
 * nothing.
 */
#include "formats/json/container_spans.h"
#include "formats/json/parser.h"
#include "formats/json/scan.h"

namespace velk::json {

namespace {

// The byte after the string whose opening quote is at `quote`, or `end`.
const char* after_string(const char* quote, const char* end) {
    const char* p = quote + 1;
    for (;;) {
        p = find_string_special(p, end);
        if (p == end) return end;
        if (*p == '\\') {
            // An escaped quote must not end the string, so both bytes are skipped; with two or
            // fewer left, no closing quote can follow.
            p = end - p > 2 ? p + 2 : end;
            continue;
        }
        return p + 1;
    }
}

}  // namespace

void index_ahead(std::string_view text, size_t from, ContainerSpans& spans) {
    const size_t line_feed = text.find('\n', from);
    if (line_feed == std::string_view::npos || !spans.reserve(text.size() - line_feed)) return;
    TreeBuilder builder;
    Parser parser(text, builder);
    const char* p = text.data() + line_feed + 1;
    const char* const end = text.data() + text.size();
    while (p < end && !spans.stopped() && !spans.full()) {
        const char c = *p;
        if (c == '"') {
            p = after_string(p, end);
        } else if (c != '{' && c != '[') {
            ++p;
        } else if (parser.index_value_at(p, spans)) {
            p = parser.position();
            spans.publish();
        } else {
            spans.drop_unpublished();
            // One byte on, so that containers nested in the failed one are still tried.
            ++p;
        }
    }
}

}  // namespace velk::json
