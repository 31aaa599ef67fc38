/*
 * Splits a text into numbered lines and runs a fresh JSON parser over one line at a time, to build
 * a value, pluck one or only validate. The line walker passes over blank lines but counts them, so
 * numbers and offsets stay those of the whole input. Parsers borrow the caller's scratch, and
 * reading and validation turn a failure into an error placed in the input.
 */
#include <cstring>

#include "formats/json/parser.h"
#include "formats/ndjson/ndjson.h"
#include "text/white_space.h"

namespace velk {

bool is_blank_line(std::string_view line) {
    for (size_t i = 0; i < line.size(); ++i) {
        auto byte = static_cast<unsigned char>(line[i]);
        if (byte == ' ' || (byte >= 0x09 && byte <= 0x0D)) continue;
        if (byte < 0x80) return false;
        // Everything before `i` was ASCII white space, so only the rest needs the slower Unicode
        // trim.
        return trim_unicode_white_space(line.substr(i)).empty();
    }
    return true;
}

std::optional<NdjsonLine> NdjsonLines::next() {
    while (pos_ < text_.size()) {
        const size_t line_start = pos_;
        const char* start = text_.data() + pos_;
        const size_t rest = text_.size() - pos_;
        const auto* line_feed = static_cast<const char*>(std::memchr(start, '\n', rest));
        std::string_view line(start, line_feed == nullptr ? rest : static_cast<size_t>(line_feed - start));
        // Advances by the untrimmed length, so it must come before the carriage return is cut off.
        // For "a\r\n\nb" the lines returned are number 1 at offset 0 and number 3 at offset 4.
        pos_ += line.size() + (line_feed == nullptr ? 0 : 1);
        // Only a carriage return before a line feed belongs to the line ending.
        if (line_feed != nullptr && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        ++number_;
        if (!is_blank_line(line)) {
            return NdjsonLine{number_, line, bytes_before_ + line_start, text_.data() + text_.size()};
        }
    }
    return std::nullopt;
}

namespace {

// The message names the line and the place within it; the position's fields are the input's.
FormatError line_failure(const NdjsonLine& line, const json::Parser& parser) {
    FormatError within = parser.failure();
    FormatError error{"line " + std::to_string(line.number) + ": " + within.message, std::nullopt};
    if (within.position) {
        // The parser saw only this line, so its column holds as it is, while its offset 2 in a
        // line starting at 4 becomes 6.
        error.position =
            InputPosition{line.number, within.position->column, line.offset + within.position->offset};
    }
    return error;
}

}  // namespace

Result<Value, FormatError> read_ndjson_line(const NdjsonLine& line, NdjsonScratch& scratch,
                                            const Selection* selection) {
    json::Parser parser(line.text, scratch);
    parser.may_read_up_to(line.readable_end);
    Value value;
    if (parser.read_text(value, selection)) return value;
    return line_failure(line, parser);
}

bool pluck_ndjson_line(const NdjsonLine& line, NdjsonScratch& scratch, const Selection& selection,
                       Pluck& pluck) {
    json::Parser parser(line.text, scratch);
    parser.may_read_up_to(line.readable_end);
    // Must be set before the read; `root` is dropped afterwards, and true alone does not say that
    // the keys were met once.
    parser.pluck_into(pluck);
    Value root;
    return parser.read_text(root, &selection);
}

Status<FormatError> validate_ndjson_line(const NdjsonLine& line, NdjsonScratch& scratch) {
    json::Parser parser(line.text, scratch);
    parser.may_read_up_to(line.readable_end);
    if (parser.validate_text()) return Ok{};
    return line_failure(line, parser);
}

}  // namespace velk
