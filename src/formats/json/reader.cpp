/*
 * Each entry point sets up a fresh TreeBuilder and Parser for one call, runs a single walk and
 * turns its outcome into the caller's result type. They differ in whether a feed supplies more
 * text and in how much of a failure they report.
 */
#include "formats/json/json.h"
#include "formats/json/parser.h"

namespace velk {

Result<Value, FormatError> read_json(std::string_view text, const Selection* selection) {
    TreeBuilder builder;
    json::Parser parser(text, builder);
    Value value;
    // Without a feed the text stays in place, which the line and column need.
    if (!parser.read_text(value, selection)) return parser.failure();
    return value;
}

std::optional<Value> read_arriving_json(std::string_view arrived, TextFeed& rest,
                                        const Selection* selection) {
    TreeBuilder builder;
    json::Parser parser(arrived, builder, &rest);
    Value value;
    // Empty also covers a text cut short, so callers cannot tell that from bad grammar.
    if (!parser.read_text(value, selection)) return std::nullopt;
    return value;
}

Result<Value, FailureRecord> read_fed_json(const char* start, TextFeed& feed, const Selection* selection,
                                           ArraySplitter* splitter) {
    TreeBuilder builder;
    // The view begins with zero bytes, so even the first byte is waited for.
    json::Parser parser(std::string_view(start, 0), builder, &feed);
    parser.split_arrays_with(splitter);
    Value value;
    // The feed may have taken earlier bytes back, so only a byte count is reported.
    if (!parser.read_text(value, selection)) return parser.failure_record();
    return value;
}

namespace json {

ElementRun read_elements(std::string_view text, bool after_separator, const char* stop, int depth,
                         const Route& route, std::vector<Value>& items) {
    TreeBuilder builder;
    Parser parser(text, builder);
    return parser.elements_until(after_separator, stop, depth, route, items);
}

}  // namespace json

bool is_json(std::string_view text) {
    TreeBuilder builder;
    json::Parser parser(text, builder);
    return parser.validate_text();
}

}  // namespace velk
