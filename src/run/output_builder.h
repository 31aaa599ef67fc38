#pragma once
// Turns the documents of one input, in order, into the output text. Streaming formats render each
// document's lines at once and keep only the text; document formats keep each document's result
// until the end.

#include <cstdint>
#include <string>
#include <vector>

#include "document/value.h"
#include "error/result.h"
#include "formats/format.h"
#include "path/dotpath.h"
#include "run/run_projection.h"
#include "select/selection.h"

namespace velk {

class OutputBuilder {
public:
    // `reserve_hint` is the size of the input the builder will see, which the text rarely exceeds;
    // the text reserves that much, within what `plan` allows: lines at once, a document's text once it
    // is written.
    OutputBuilder(const ProjectionRequest& request, const std::vector<Dotpath>& paths,
                  const Selection& selection, OutputFormat format, const ResourcePlan& plan,
                  size_t reserve_hint);

    // Takes the document's content where the result can use it; what is left stays with the caller.
    Status<> add(Value& document);

    // For NDJSON output, the line `add` writes for a document whose paths select one value:
    // that value's JSON text as it stands in the input, or the value written as JSON.
    void add_json_line(std::string_view json_text);
    void add_json_line(const Value& value);

    // A builder with the same settings, for documents that come after this one's.
    OutputBuilder sibling(size_t reserve_hint) const {
        return OutputBuilder(request_, paths_, selection_, format_, plan_, reserve_hint);
    }

    // Appends what a builder for the documents after this one's collected.
    void absorb(OutputBuilder&& later);

    // Drops what was collected, keeping the text's room, for the next documents.
    void clear();

    Result<std::string> finish();

private:
    // Every selection of the document happens before any of its lines is rendered, so a
    // selection failure wins over a refused line of the same document.
    Status<> add_lines(const Value& document);
    // A line feed before every line but the first.
    void start_line() {
        if (line_count_++ > 0) out_ += '\n';
    }
    // Reserves the room for the text the plan allows, at most `most` bytes.
    void reserve_text(size_t most = SIZE_MAX);

    const ProjectionRequest& request_;
    const std::vector<Dotpath>& paths_;
    const Selection& selection_;
    OutputFormat format_;
    ResourcePlan plan_;
    bool streaming_;
    size_t reserve_hint_;
    std::string out_;
    size_t line_count_ = 0;
    std::vector<Value> results_;
};

}  // namespace velk
