#include "input/detect_format.h"

#include "input/json_reader.h"
#include "input/ndjson_reader.h"
#include "input/read_document.h"
#include "input/toml_reader.h"

namespace velk {

namespace {

// NDJSON needs at least this many non-blank lines, every one of them a JSON text.
constexpr size_t kMinNdjsonLines = 2;

}  // namespace

InputFormat detect_format(std::string_view text) {
    if (is_json(text)) return InputFormat::json;
    NdjsonLines lines(text);
    size_t readable = 0;
    bool all_readable = true;
    while (auto line = lines.next()) {
        if (!is_json(line->text)) {
            all_readable = false;
            break;
        }
        ++readable;
    }
    if (all_readable && readable >= kMinNdjsonLines) return InputFormat::ndjson;
    if (looks_like_toml(text)) return InputFormat::toml;
    return InputFormat::yaml;
}

DetectedDocuments detect_and_read(std::string_view text, const BuildFilter* filter) {
    if (auto value = read_json(text, filter)) {
        std::vector<Value> documents;
        documents.push_back(std::move(value).value());
        return {InputFormat::json, std::move(documents)};
    }
    std::vector<Value> documents;
    NdjsonLines lines(text);
    bool all_readable = true;
    while (auto line = lines.next()) {
        auto value = read_json(line->text, filter);
        if (!value) {
            all_readable = false;
            break;
        }
        documents.push_back(std::move(value).value());
    }
    if (all_readable && documents.size() >= kMinNdjsonLines) return {InputFormat::ndjson, std::move(documents)};
    const InputFormat format = looks_like_toml(text) ? InputFormat::toml : InputFormat::yaml;
    return {format, read_document(text, format, filter)};
}

}  // namespace velk
