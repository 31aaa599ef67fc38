#include "input/detect_format.h"

#include "formats/json/json.h"
#include "formats/ndjson/ndjson.h"
#include "formats/toml/toml.h"

namespace velk {

namespace {

// NDJSON needs at least this many non-blank lines, every one of them a JSON text.
constexpr size_t kMinNdjsonLines = 2;

// The tiers after JSON.
InputFormat detect_non_json(std::string_view text) {
    NdjsonLines lines(text);
    size_t readable = 0;
    while (auto line = lines.next()) {
        if (!is_json(line->text)) {
            readable = 0;
            break;
        }
        ++readable;
    }
    if (readable >= kMinNdjsonLines) return InputFormat::ndjson;
    if (looks_like_toml(text)) return InputFormat::toml;
    return InputFormat::yaml;
}

}  // namespace

Detection detect_and_read_json(std::string_view text, const Selection* selection) {
    if (auto value = read_json(text, selection)) return {InputFormat::json, std::move(value).value()};
    return {detect_non_json(text), std::nullopt};
}

}  // namespace velk
