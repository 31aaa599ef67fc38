#include "run/run_ndjson.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>
#include <thread>

#include "formats/ndjson/ndjson.h"
#include "output/render.h"
#include "resources/resources.h"
#include "text/position.h"

namespace velk {

namespace {

AppError ndjson_parse_failure(FormatError error) {
    return AppError::parse(std::string(format_name(InputFormat::ndjson)), error.message, error.position);
}

// What one stretch of lines came to: its first refused line, or else its first other failure,
// and the number of the last line it passed.
struct StretchOutcome {
    std::optional<AppError> refused_line;
    std::optional<AppError> failure;
    uint64_t last_line = 0;
};

// Checks the rest of the lines, building nothing, for a refused line.
void check_lines(NdjsonLines& lines, NdjsonScratch& scratch, const std::atomic<bool>& cancelled,
                 StretchOutcome& outcome) {
    while (std::optional<NdjsonLine> line = lines.next()) {
        if (cancelled.load(std::memory_order_relaxed)) return;
        Status<FormatError> valid = validate_ndjson_line(*line, scratch);
        if (!valid) {
            outcome.refused_line = ndjson_parse_failure(std::move(valid).error());
            return;
        }
    }
}

// Reads, projects and renders the lines in order. A refused line wins over any projection failure,
// so after the first projection failure the remaining lines are still checked, building nothing;
// with `check_only` (a failure came before the stretch) they are only checked from the start.
// `cancelled` lets another stretch say that nothing this one finds can matter any more.
StretchOutcome run_stretch(NdjsonLines lines, const Selection& selection, OutputBuilder& builder,
                           NdjsonScratch& scratch, const std::atomic<bool>& cancelled, bool check_only) {
    StretchOutcome outcome;
    if (check_only) {
        check_lines(lines, scratch, cancelled, outcome);
        outcome.last_line = lines.number();
        return outcome;
    }
    while (std::optional<NdjsonLine> line = lines.next()) {
        if (cancelled.load(std::memory_order_relaxed)) return outcome;
        Result<Value, FormatError> document = read_ndjson_line(*line, scratch, &selection);
        if (!document) {
            outcome.refused_line = ndjson_parse_failure(std::move(document).error());
            return outcome;
        }
        Status<> status = builder.add(document.value());
        if (status) continue;
        // The line was read without the names no path wants, and the failure's message may name
        // the nearest keys: it is taken from the line read again with every name.
        const Selection every_name = selection.with_every_name();
        Result<Value, FormatError> again = read_ndjson_line(*line, scratch, &every_name);
        if (again) {
            Status<> exact = builder.add(again.value());
            if (!exact) status = std::move(exact);
        }
        outcome.failure = std::move(status).error();
        check_lines(lines, scratch, cancelled, outcome);
        break;
    }
    outcome.last_line = lines.number();
    return outcome;
}

// Where the second part starts: just past the first line feed from `share` percent of the input
// on, or absent when the input is too small to split or has no line feed there.
std::optional<size_t> split_point(std::string_view input, size_t min_split_size, size_t share) {
    if (input.size() < min_split_size) return std::nullopt;
    const size_t middle = input.size() / 100 * share;
    const void* line_feed = std::memchr(input.data() + middle, '\n', input.size() - middle);
    if (line_feed == nullptr) return std::nullopt;
    return static_cast<size_t>(static_cast<const char*>(line_feed) - input.data()) + 1;
}

}  // namespace

NdjsonRun::NdjsonRun(const ProjectionRequest& request, const std::vector<Dotpath>& paths,
                     const Selection& selection, OutputFormat format, const ResourcePlan& plan,
                     size_t reserve_hint)
    : selection_(selection), builder_(request, paths, selection, format, plan, reserve_hint) {}

void NdjsonRun::take(std::string_view piece, size_t min_split_size, const std::function<void()>& meanwhile) {
    const uint64_t bytes_before = bytes_before_;
    bytes_before_ += piece.size();
    if (refused_line_) {
        if (meanwhile) meanwhile();
        return;
    }
    const bool check_only = failure_.has_value();
    std::atomic<bool> never{false};
    // The calling thread also does `meanwhile` (reading the next piece takes about a sixth of the
    // time its lines take), so it takes the smaller part then.
    const size_t share = meanwhile ? 42 : 50;
    const std::optional<size_t> split = check_only ? std::nullopt : split_point(piece, min_split_size, share);
    const auto run_whole = [&] {
        if (meanwhile) meanwhile();
        StretchOutcome outcome = run_stretch(NdjsonLines(piece, lines_before_, bytes_before), selection_,
                                             builder_, scratch_[0], never, check_only);
        lines_before_ = outcome.last_line;
        if (outcome.refused_line) refused_line_ = std::move(outcome.refused_line);
        if (outcome.failure) failure_ = std::move(outcome.failure);
    };
    if (!split) {
        run_whole();
        return;
    }

    const std::string_view first = piece.substr(0, *split);
    const std::string_view second = piece.substr(*split);
    const uint64_t lines_before_second = lines_before_ + count_line_feeds(first);
    OutputBuilder second_builder = builder_.sibling(second.size());
    std::atomic<bool> first_refused{false};
    StretchOutcome second_outcome;
    std::exception_ptr second_exception;
    std::thread worker;
    const bool started = try_start_thread(worker, [&] {
        try {
            second_outcome = run_stretch(NdjsonLines(second, lines_before_second, bytes_before + *split),
                                         selection_, second_builder, scratch_[1], first_refused, false);
        } catch (...) {
            second_exception = std::current_exception();
        }
    });
    if (!started) {
        // No thread starts: the whole piece runs here, as a small one would.
        run_whole();
        return;
    }
    StretchOutcome first_outcome;
    try {
        if (meanwhile) meanwhile();
        first_outcome = run_stretch(NdjsonLines(first, lines_before_, bytes_before), selection_, builder_,
                                    scratch_[0], never, false);
    } catch (...) {
        first_refused.store(true, std::memory_order_relaxed);
        worker.join();
        throw;
    }
    // A refused line in the first part wins whatever the second part holds.
    if (first_outcome.refused_line) first_refused.store(true, std::memory_order_relaxed);
    worker.join();
    if (first_outcome.refused_line) {
        refused_line_ = std::move(first_outcome.refused_line);
        return;
    }
    if (second_exception) std::rethrow_exception(second_exception);
    lines_before_ = second_outcome.last_line;
    if (second_outcome.refused_line) {
        refused_line_ = std::move(second_outcome.refused_line);
    } else if (first_outcome.failure) {
        failure_ = std::move(first_outcome.failure);
    } else if (second_outcome.failure) {
        failure_ = std::move(second_outcome.failure);
    } else {
        builder_.absorb(std::move(second_builder));
    }
}

Result<std::string> NdjsonRun::finish() {
    if (refused_line_) return std::move(*refused_line_);
    if (failure_) return std::move(*failure_);
    return builder_.finish();
}

Result<std::string> run_ndjson(const ProjectionRequest& request, const std::vector<Dotpath>& paths,
                               const Selection& selection, OutputFormat format, const ResourcePlan& plan,
                               size_t min_split_size) {
    NdjsonRun run(request, paths, selection, format, plan, request.input.size());
    run.take(request.input, min_split_size);
    return run.finish();
}

Result<std::string> run_ndjson_pieces(const ProjectionRequest& request, LinePieces& input) {
    Result<std::vector<Dotpath>> parsed = parse_paths(request.paths);
    std::optional<Selection> selection;
    std::optional<NdjsonRun> run;
    const ResourcePlan plan = plan_for(request, InputFormat::ndjson, input.expected_size());
    if (parsed) {
        selection.emplace(build_selection(parsed.value()));
        const OutputFormat format = resolve_output_format(request.output_format, InputFormat::ndjson);
        run.emplace(request, parsed.value(), *selection, format, plan, input.expected_size());
    }
    // Two buffers: the next piece is read into one while the lines of the other run. The whole
    // input is read even once the outcome is decided, for a failure of the input comes first.
    GrowingBuffer buffers[2];
    size_t current = 0;
    Result<std::string_view> piece = input.next(buffers[current]);
    for (;;) {
        if (!piece) return std::move(piece).error();
        const std::string_view lines = piece.value();
        if (lines.empty()) break;
        const auto read_next = [&] { piece = input.next(buffers[1 - current]); };
        if (run) {
            run->take(lines, plan.ndjson_split_size, read_next);
        } else {
            read_next();
        }
        current = 1 - current;
    }
    if (!parsed) return std::move(parsed).error();
    return run->finish();
}

}  // namespace velk
