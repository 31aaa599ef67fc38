#include "formats/json/json.h"
#include "formats/json/parser.h"

namespace velk {

Result<Value, FormatError> read_json(std::string_view text, const BuildFilter* filter) {
    json::Scratch scratch;
    json::Parser parser(text, scratch);
    Value value;
    if (!parser.read_text(value, filter)) return parser.failure();
    return value;
}

bool is_json(std::string_view text) {
    json::Scratch scratch;
    json::Parser parser(text, scratch);
    return parser.validate_text();
}

}  // namespace velk
