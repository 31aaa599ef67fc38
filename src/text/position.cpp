#include "text/position.h"

#include <algorithm>

namespace velk {

TextPosition locate(std::string_view text, size_t count) {
    const std::string_view before = text.substr(0, count);
    TextPosition at;
    at.line = 1 + static_cast<size_t>(std::count(before.begin(), before.end(), '\n'));
    const size_t last_line_feed = before.rfind('\n');
    at.line_start = last_line_feed == std::string_view::npos ? 0 : last_line_feed + 1;
    at.column = before.size() - at.line_start;
    return at;
}

void append_line_column(std::string& out, size_t line, size_t column) {
    out += " at line ";
    out += std::to_string(line);
    out += " column ";
    out += std::to_string(column);
}

std::string positioned_message(std::string_view text, const FailureRecord& failure) {
    std::string out = failure.description;
    const TextPosition at = locate(text, failure.offset);
    append_line_column(out, at.line, at.column);
    return out;
}

}  // namespace velk
