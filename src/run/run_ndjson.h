#pragma once
// The projection run of NDJSON input: every line is read, projected and rendered in turn.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/result.h"
#include "formats/format.h"
#include "formats/ndjson/ndjson.h"
#include "input/read_input.h"
#include "path/dotpath.h"
#include "run/output_builder.h"
#include "run/run_projection.h"
#include "select/selection.h"

namespace velk {

// A run over the lines of one input, taken in pieces of whole lines, in order. Its outcome is
// the output text of every line, or the run's failure: the first refused line anywhere wins over
// any other failure, and otherwise the first failure by line. However the input is cut into
// pieces and however the pieces are split between threads, the outcome is that of a run line
// after line.
class NdjsonRun {
public:
    // `reserve_hint` is the size of the whole input, where known; `plan` is the run's.
    NdjsonRun(const ProjectionRequest& request, const std::vector<Dotpath>& paths, const Selection& selection,
              OutputFormat format, const ResourcePlan& plan, size_t reserve_hint);

    // Reads, projects and renders the lines of the next piece, which ends just after a line feed
    // unless it is the last. A piece of at least `min_split_size` bytes is split at a line
    // boundary and its two parts run on two threads, or on this one when no thread starts.
    // `meanwhile` runs once on the calling thread, while the other thread works if there is one.
    void take(std::string_view piece, size_t min_split_size, const std::function<void()>& meanwhile = {});

    Result<std::string> finish();

private:
    const Selection& selection_;
    OutputBuilder builder_;
    // The line buffers of the calling thread and of the other one, kept from piece to piece.
    NdjsonScratch scratch_[2];
    uint64_t lines_before_ = 0;
    uint64_t bytes_before_ = 0;
    std::optional<AppError> refused_line_;
    std::optional<AppError> failure_;
};

// The run over a whole text held in memory.
Result<std::string> run_ndjson(const ProjectionRequest& request, const std::vector<Dotpath>& paths,
                               const Selection& selection, OutputFormat format, const ResourcePlan& plan,
                               size_t min_split_size);

// The whole projection run over an input read in pieces, so that memory stays flat in the number
// of lines: `request.input` is not used. Failures of the input come first, as when it is read
// whole before the run.
Result<std::string> run_ndjson_pieces(const ProjectionRequest& request, LinePieces& input);

}  // namespace velk
