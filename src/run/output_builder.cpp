#include "run/output_builder.h"

#include <algorithm>
#include <iterator>
#include <new>

#include "document/keep_until_exit.h"
#include "formats/json/json.h"
#include "output/render.h"
#include "project/flat_raw.h"
#include "project/projection.h"
#include "text/raw_output.h"

namespace velk {

OutputBuilder::OutputBuilder(const ProjectionRequest& request, const std::vector<Dotpath>& paths,
                             const Selection& selection, OutputFormat format, const ResourcePlan& plan,
                             size_t reserve_hint)
    : request_(request),
      paths_(paths),
      selection_(selection),
      format_(format),
      plan_(plan),
      streaming_(is_streaming_format(format)),
      reserve_hint_(reserve_hint) {
    // Lines are written as the documents come; a document's text only once all are read.
    if (streaming_) reserve_text();
}

void OutputBuilder::reserve_text(size_t most) {
    if (plan_.output_reserve == 0) return;
    // Reserving only claims address space until the text is written. Where the reservation does
    // not fit after all, the text grows as it is written instead: a small output of a large input
    // still fits.
    try {
        out_.reserve(std::min({reserve_hint_ + 16, plan_.output_reserve, most}));
    } catch (const std::bad_alloc&) {
    }
}

Status<> OutputBuilder::add(Value& document) {
    if (streaming_) return add_lines(document);
    // The projection moves selected subtrees out of `document`, but checks for failing paths
    // before it moves anything.
    Result<Value> result =
        request_.flat ? flatten_document(document, paths_, request_.allow_missing)
                      : project_document(std::move(document), paths_, selection_, request_.allow_missing);
    if (!result) return std::move(result).error();
    results_.push_back(std::move(result).value());
    return Ok{};
}

void OutputBuilder::add_json_line(std::string_view json_text) {
    start_line();
    out_ += json_text;
}

void OutputBuilder::add_json_line(const Value& value) {
    start_line();
    append_json(out_, value, JsonStyle::compact);
}

void OutputBuilder::absorb(OutputBuilder&& later) {
    if (later.line_count_ > 0) {
        // A separator is needed only when both sides have lines: two lines absorbing one give
        // three lines and one new line feed.
        if (line_count_ > 0) out_ += '\n';
        out_ += later.out_;
        line_count_ += later.line_count_;
    }
    results_.insert(results_.end(), std::make_move_iterator(later.results_.begin()),
                    std::make_move_iterator(later.results_.end()));
}

void OutputBuilder::clear() {
    out_.clear();
    line_count_ = 0;
    results_.clear();
}

Result<std::string> OutputBuilder::finish() {
    if (!streaming_) {
        Value combined = combine_results(std::move(results_));
        if (request_.take_result) {
            request_.take_result(combined);
            return std::string();
        }
        // A tree left to the exit is not read once written: its pages may go as it is written,
        // where the CPUs beside the two writing threads find where it lies.
        const size_t tree_finders = request_.leave_trees_to_exit && plan_.threads > 2 ? plan_.threads - 2 : 0;
        // Text that goes out in pieces needs only the room they are made in.
        const bool in_pieces =
            request_.output_pieces != nullptr && reserve_hint_ + 16 >= RawOutput::kLeastPieceCapacity;
        if (format_ == OutputFormat::json)
            reserve_text(in_pieces ? RawOutput::kLeastPieceCapacity : SIZE_MAX);
        // Kept before it is written, so that nothing is left to allocate once a piece has gone.
        const Value& written = request_.leave_trees_to_exit ? keep_until_exit(std::move(combined)) : combined;
        DocumentWriting writing;
        writing.threads = plan_.split_json_output;
        writing.tree_finders = tree_finders;
        writing.pieces = request_.output_pieces;
        writing.expected_size = reserve_hint_;
        Status<> status = append_combined(out_, written, format_, request_.pretty, writing);
        if (!status) return std::move(status).error();
    }
    return std::move(out_);
}

Status<> OutputBuilder::add_lines(const Value& document) {
    Result<std::vector<SelectedRef>> selected = select_refs(document, paths_, request_.allow_missing);
    if (!selected) return std::move(selected).error();
    for (const SelectedRef& ref : selected.value()) {
        start_line();
        Status<> status = append_line(out_, ref.path->text, *ref.value, format_);
        if (!status) return status;
    }
    return Ok{};
}

}  // namespace velk
