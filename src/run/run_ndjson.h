#pragma once
// The projection run of NDJSON input: every line is read, projected and rendered in turn.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/result.h"
#include "formats/format.h"
#include "formats/ndjson/ndjson.h"
#include "input/read_input.h"
#include "path/dotpath.h"
#include "resources/worker_pool.h"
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
    // `reserve_hint` is the size of the whole input, where known; `plan` is the run's, and says
    // how many threads take the parts of a piece (two at least) and how many parts there are.
    NdjsonRun(const ProjectionRequest& request, const std::vector<Dotpath>& paths, const Selection& selection,
              OutputFormat format, const ResourcePlan& plan, size_t reserve_hint);
    NdjsonRun(const NdjsonRun&) = delete;
    NdjsonRun& operator=(const NdjsonRun&) = delete;
    ~NdjsonRun();

    // Reads, projects and renders the lines of the next piece, which ends just after a line feed
    // unless it is the last. A piece of at least `min_split_size` bytes is cut at line boundaries
    // into parts that run on the run's threads, started with the first such piece and kept for
    // the rest; what no thread takes runs on this one. `meanwhile` runs once on the calling
    // thread, while the others work if there are any.
    void take(std::string_view piece, size_t min_split_size, const std::function<void()>& meanwhile = {});

    Result<std::string> finish();

    // From now on each piece is checked to be UTF-8, part by part on the run's threads; a piece
    // that is not stops the run, which then only waits for the input to end.
    void check_utf8() { check_utf8_ = true; }
    // Whether a piece was found not to be UTF-8.
    bool found_invalid_utf8() const { return invalid_utf8_; }

    // For tests: pieces are cut into `parts` parts, on as many threads as start (1: kept whole).
    void force_parts(unsigned parts) {
        parts_ = std::max(parts, 1U);
        threads_ = parts_;
    }
    // For tests: every line is read in full, none plucked.
    void force_full_reads() { chain_keys_ = 0; }

private:
    struct Part;
    void take_whole(std::string_view piece, uint64_t bytes_before, bool check_only,
                    const std::function<void()>& meanwhile);
    void take_parts(std::string_view piece, uint64_t bytes_before, const std::vector<size_t>& starts,
                    bool check_only, const std::function<void()>& meanwhile);

    const Selection& selection_;
    // Of the path, when lines are written from what a read along it plucks; zero otherwise.
    size_t chain_keys_;
    OutputBuilder builder_;
    unsigned threads_;
    unsigned parts_;
    // The parts' builders (the first part writes to `builder_`), line buffers and threads, kept
    // from piece to piece.
    std::vector<std::unique_ptr<Part>> part_state_;
    std::unique_ptr<WorkerPool> pool_;
    uint64_t lines_before_ = 0;
    uint64_t bytes_before_ = 0;
    bool check_utf8_ = false;
    bool invalid_utf8_ = false;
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
