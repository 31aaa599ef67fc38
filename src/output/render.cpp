#include "output/render.h"

#include "formats/json/json.h"
#include "formats/toml/toml.h"
#include "formats/yaml/yaml.h"
#include "project/flat_raw.h"
#include "text/white_space.h"

namespace velk {

namespace {

// Appends the first `length` bytes of writer text; takes the buffer over when `out` is empty.
void append_prefix(std::string& out, std::string text, size_t length) {
    if (out.empty()) {
        text.resize(length);
        out = std::move(text);
    } else {
        out.append(text, 0, length);
    }
}

}  // namespace

OutputFormat resolve_output_format(OutputFormat requested, InputFormat input) {
    if (requested != OutputFormat::auto_) return requested;
    return input == InputFormat::ndjson ? OutputFormat::ndjson : OutputFormat::json;
}

bool is_streaming_format(OutputFormat format) {
    return format == OutputFormat::ndjson || format == OutputFormat::raw;
}

Value combine_results(std::vector<Value> results) {
    return results.size() == 1 ? std::move(results.front()) : Value::array(std::move(results));
}

Status<> append_document(std::string& out, std::vector<Value> results, OutputFormat format, bool pretty) {
    return append_combined(out, combine_results(std::move(results)), format, pretty);
}

Status<> append_combined(std::string& out, const Value& combined, OutputFormat format, bool pretty,
                         const DocumentWriting& writing) {
    switch (format) {
        case OutputFormat::json:
            append_json_document(out, combined, pretty ? JsonStyle::pretty : JsonStyle::compact, writing);
            return Ok{};
        case OutputFormat::yaml: {
            Result<std::string, FormatError> text = write_yaml(combined);
            if (!text) return AppError::serialize("yaml", std::move(text.error().message));
            // Only the writer's closing line feed goes: a YAML scalar can end in white space that
            // is content (a keep-chomping block scalar's line feeds, a plain scalar ending in
            // U+00A0 or U+3000), and trimming it would change the value.
            std::string& yaml = text.value();
            size_t length = yaml.size();
            if (length > 0 && yaml[length - 1] == '\n') --length;
            append_prefix(out, std::move(yaml), length);
            return Ok{};
        }
        case OutputFormat::toml: {
            if (!combined.is_object()) {
                return AppError::serialize("toml", "TOML root must be a table, but the result is " +
                                                       std::string(kind_phrase(combined)));
            }
            Result<std::string, FormatError> text = write_toml(combined);
            if (!text) return AppError::serialize("toml", std::move(text.error().message));
            std::string& toml = text.value();
            size_t length = trim_trailing_unicode_white_space(toml).size();
            append_prefix(out, std::move(toml), length);
            return Ok{};
        }
        case OutputFormat::auto_:
        case OutputFormat::ndjson:
        case OutputFormat::raw:
            break;
    }
    return AppError::serialize(std::string(output_format_name(format)), "not a document format");
}

Status<> append_line(std::string& out, std::string_view path, const Value& value, OutputFormat format) {
    if (format == OutputFormat::raw) return append_raw_line(out, path, value);
    // The JSON writer cannot fail on a Value, so an ndjson line always succeeds.
    append_json(out, value, JsonStyle::compact);
    return Ok{};
}

}  // namespace velk
