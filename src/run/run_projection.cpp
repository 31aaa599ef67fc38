#include "run/run_projection.h"

#include <algorithm>
#include <vector>

#include "formats/ndjson/ndjson.h"
#include "input/detect_format.h"
#include "input/read_document.h"
#include "output/render.h"
#include "path/dotpath.h"
#include "project/flat_raw.h"
#include "project/projection.h"
#include "run/path_filter.h"

namespace velk {

namespace {

// Takes the documents of one input in order and turns them into the output text. Streaming
// formats render each document's lines at once and keep only the text; document formats keep
// each document's result until the end.
class OutputBuilder {
public:
    OutputBuilder(const ProjectionRequest& request, const std::vector<Dotpath>& paths, const PathTrie& trie,
                  OutputFormat format)
        : request_(request),
          paths_(paths),
          trie_(trie),
          format_(format),
          streaming_(is_streaming_format(format)) {
        if (streaming_ || (format == OutputFormat::json)) {
            // The text is rarely larger than the input; reserving only claims address space.
            constexpr size_t max_reserve = size_t{256} << 20;
            out_.reserve(std::min(request.input.size(), max_reserve) + 16);
        }
    }

    Status<> add(Value document) {
        if (streaming_) return add_lines(document);
        Result<Value> result =
            request_.flat ? flatten_document(document, paths_, request_.allow_missing)
                          : project_document(std::move(document), paths_, trie_, request_.allow_missing);
        if (!result) return std::move(result).error();
        results_.push_back(std::move(result).value());
        return Ok{};
    }

    Result<std::string> finish() {
        if (!streaming_) {
            Status<> status = append_document(out_, std::move(results_), format_, request_.pretty);
            if (!status) return std::move(status).error();
        }
        return std::move(out_);
    }

private:
    // Every selection of the document happens before any of its lines is rendered, so a
    // selection failure wins over a refused line of the same document.
    Status<> add_lines(const Value& document) {
        Result<std::vector<SelectedRef>> selected = select_refs(document, paths_, request_.allow_missing);
        if (!selected) return std::move(selected).error();
        for (const SelectedRef& ref : selected.value()) {
            if (line_count_++ > 0) out_ += '\n';
            Status<> status = append_line(out_, ref.path->text, *ref.value, format_);
            if (!status) return status;
        }
        return Ok{};
    }

    const ProjectionRequest& request_;
    const std::vector<Dotpath>& paths_;
    const PathTrie& trie_;
    OutputFormat format_;
    bool streaming_;
    std::string out_;
    size_t line_count_ = 0;
    std::vector<Value> results_;
};

AppError ndjson_parse_failure(FormatError error) {
    return AppError::parse(std::string(format_name(InputFormat::ndjson)), std::move(error.message));
}

// NDJSON is read, projected and rendered line by line. A bad line anywhere wins over any
// projection failure, so after the first projection failure the remaining lines are still
// checked, building nothing, and the failure is reported only when all of them are valid.
Result<std::string> run_ndjson(const ProjectionRequest& request, const BuildFilter& filter,
                               OutputBuilder& builder) {
    NdjsonLines lines(request.input);
    while (std::optional<NdjsonLine> line = lines.next()) {
        Result<Value, FormatError> document = read_ndjson_line(*line, &filter);
        if (!document) return ndjson_parse_failure(std::move(document).error());
        Status<> status = builder.add(std::move(document).value());
        if (status) continue;
        while ((line = lines.next())) {
            Status<FormatError> valid = validate_ndjson_line(*line);
            if (!valid) return ndjson_parse_failure(std::move(valid).error());
        }
        return std::move(status).error();
    }
    return builder.finish();
}

}  // namespace

Result<std::string> run_projection(const ProjectionRequest& request) {
    Result<std::vector<Dotpath>> parsed = parse_paths(request.paths);
    if (!parsed) return std::move(parsed).error();
    const std::vector<Dotpath>& paths = parsed.value();

    const PathTrie trie = build_path_trie(paths);
    const BuildFilter filter = filter_from_trie(trie);

    // Detection keeps the document when the text reads as JSON, so it is not read twice.
    std::optional<Value> detected_json;
    InputFormat input_format;
    if (request.input_format) {
        input_format = *request.input_format;
    } else {
        Detection detection = detect_and_read_json(request.input, &filter);
        input_format = detection.format;
        detected_json = std::move(detection.json);
    }
    const OutputFormat output_format = resolve_output_format(request.output_format, input_format);
    OutputBuilder builder(request, paths, trie, output_format);

    if (input_format == InputFormat::ndjson) return run_ndjson(request, filter, builder);

    std::vector<Value> documents;
    if (detected_json) {
        documents.push_back(std::move(*detected_json));
    } else {
        Result<std::vector<Value>> read = read_document(request.input, input_format, &filter);
        if (!read) return std::move(read).error();
        documents = std::move(read).value();
    }
    for (Value& document : documents) {
        Status<> status = builder.add(std::move(document));
        if (!status) return std::move(status).error();
    }
    return builder.finish();
}

}  // namespace velk
