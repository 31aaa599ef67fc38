/*
 * Runs a fresh parser for each call, either building a value or only validating the text.
 */
#include "input/json_reader.h"

#include "input/json_parser.h"

namespace velk {

Result<Value, ReadError> read_json(std::string_view text, const BuildFilter* filter) {
    json::Parser parser(text);
    Value value;
    // A failed read drops the partly built value.
    if (!parser.read_text(value, filter)) return parser.failure();
    return value;
}

bool is_json(std::string_view text) {
    json::Parser parser(text);
    return parser.validate_text();
}

}  // namespace velk
