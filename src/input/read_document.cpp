/*
 * Turns input text into a list of documents. JSON, YAML and TOML readers take the whole text and
 * yield one value, wrapped in a one-element list; NDJSON is read line by line, one value per line
 * handed out. Either way a reader's failure becomes a parse error naming the format.
 */
#include "input/read_document.h"

#include "formats/json/json.h"
#include "formats/ndjson/ndjson.h"
#include "formats/toml/toml.h"
#include "formats/yaml/yaml.h"

namespace velk {

namespace {

AppError parse_failure(InputFormat format, FormatError error) {
    return AppError::parse(std::string(format_name(format)), error.message, error.position);
}

Result<std::vector<Value>> single(InputFormat format, Result<Value, FormatError> value) {
    if (!value) return parse_failure(format, std::move(value).error());
    // Filled with `push_back` because an initializer list can only be copied from, not moved.
    std::vector<Value> documents;
    documents.push_back(std::move(value).value());
    return documents;
}

}  // namespace

Result<std::vector<Value>> read_document(std::string_view text, InputFormat format,
                                         const Selection* selection, bool give_back_read) {
    switch (format) {
        case InputFormat::json:
            return single(format, read_json(text, selection));
        case InputFormat::yaml:
            return single(format, read_yaml(text, selection));
        case InputFormat::toml:
            return single(format, read_toml(text, selection, give_back_read));
        case InputFormat::ndjson:
            // NDJSON goes on to the loop below; if no line comes, the list is empty.
            break;
    }
    std::vector<Value> documents;
    NdjsonScratch scratch;
    NdjsonLines lines(text);
    while (auto line = lines.next()) {
        Result<Value, FormatError> value = read_ndjson_line(*line, scratch, selection);
        // A failure on the third line returns only the error: the two values already read are
        // dropped.
        if (!value) return parse_failure(format, std::move(value).error());
        documents.push_back(std::move(value).value());
    }
    return documents;
}

}  // namespace velk
