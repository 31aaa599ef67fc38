#include "run/run_ndjson.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <optional>

#include "formats/ndjson/ndjson.h"
#include "input/read_steps.h"
#include "output/render.h"
#include "resources/resources.h"
#include "text/utf8.h"

namespace velk {

namespace {

AppError ndjson_parse_failure(FormatError error) {
    return AppError::parse(std::string(format_name(InputFormat::ndjson)), error.message, error.position);
}

// Whether a part must stop: a part before it holds a refused line, which wins whatever this one
// finds. Parts are numbered in line order.
class Cancel {
public:
    Cancel(const std::atomic<size_t>& first_refused, size_t part)
        : first_refused_(first_refused), part_(part) {}
    bool operator()() const { return first_refused_.load(std::memory_order_relaxed) < part_; }

private:
    const std::atomic<size_t>& first_refused_;
    size_t part_;
};

// What one stretch of lines came to: its first refused line, or else its first other failure,
// and the number of the last line it passed.
struct StretchOutcome {
    std::optional<AppError> refused_line;
    // The refused line itself, and whether it was only checked or read to be projected: with the
    // line's true number it fails again with the same message.
    std::optional<NdjsonLine> refused_at;
    bool refused_while_checking = false;
    std::optional<AppError> failure;
    uint64_t last_line = 0;
};

// Checks the rest of the lines, building nothing, for a refused line.
void check_lines(NdjsonLines& lines, NdjsonScratch& scratch, const Cancel& cancelled,
                 StretchOutcome& outcome) {
    while (std::optional<NdjsonLine> line = lines.next()) {
        if (cancelled()) return;
        Status<FormatError> valid = validate_ndjson_line(*line, scratch);
        if (!valid) {
            outcome.refused_line = ndjson_parse_failure(std::move(valid).error());
            outcome.refused_at = line;
            outcome.refused_while_checking = true;
            return;
        }
    }
}

// Reads, projects and renders the lines in order. A refused line wins over any projection failure,
// so after the first projection failure the remaining lines are still checked, building nothing;
// with `check_only` (a failure came before the stretch) they are only checked from the start.
// With `chain_keys` (a selection of one chain of that many keys, written as NDJSON), a line that
// reads and meets each key once is written from what the read plucked, building no objects; any
// other line is read again in full below, which finds how it fails or what it selects.
StretchOutcome run_stretch(NdjsonLines lines, const Selection& selection, size_t chain_keys,
                           OutputBuilder& builder, NdjsonScratch& scratch, const Cancel& cancelled,
                           bool check_only) {
    StretchOutcome outcome;
    if (check_only) {
        check_lines(lines, scratch, cancelled, outcome);
        outcome.last_line = lines.number();
        return outcome;
    }
    while (std::optional<NdjsonLine> line = lines.next()) {
        if (cancelled()) return outcome;
        if (chain_keys != 0) {
            Pluck pluck(chain_keys);
            if (pluck_ndjson_line(*line, scratch, selection, pluck) && pluck.found_once()) {
                if (pluck.json_text.empty()) {
                    builder.add_json_line(pluck.value);
                } else {
                    builder.add_json_line(pluck.json_text);
                }
                continue;
            }
        }
        Result<Value, FormatError> document = read_ndjson_line(*line, scratch, &selection);
        if (!document) {
            outcome.refused_line = ndjson_parse_failure(std::move(document).error());
            outcome.refused_at = line;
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

// The number of keys of the one path when it is a chain of keys and lines are written as NDJSON:
// each line's output is then the one value at the chain's end. Zero otherwise.
size_t pluckable_chain(const std::vector<Dotpath>& paths, OutputFormat format) {
    if (format != OutputFormat::ndjson || paths.size() != 1) return 0;
    const std::vector<PathSegment>& segments = paths.front().segments;
    const bool keys_only = std::all_of(segments.begin(), segments.end(),
                                       [](const PathSegment& s) { return s.type == PathSegment::Type::Key; });
    return keys_only ? segments.size() : 0;
}

// Where the parts of a piece start: the piece cut into `parts` stretches of about equal size,
// each moved on to just past the next line feed. Fewer cuts where line feeds are far apart; none
// when the piece is smaller than `min_split_size`.
std::vector<size_t> part_starts(std::string_view piece, size_t parts, size_t min_split_size) {
    std::vector<size_t> starts{0};
    if (parts < 2 || piece.size() < min_split_size) return starts;
    for (size_t i = 1; i < parts; ++i) {
        const size_t from = std::max(starts.back(), piece.size() / parts * i);
        if (from >= piece.size()) break;
        const void* line_feed = std::memchr(piece.data() + from, '\n', piece.size() - from);
        if (line_feed == nullptr) break;
        const size_t start = static_cast<size_t>(static_cast<const char*>(line_feed) - piece.data()) + 1;
        if (start >= piece.size()) break;
        if (start > starts.back()) starts.push_back(start);
    }
    return starts;
}

}  // namespace

// What one part of a piece keeps from piece to piece and what it came to in the last one.
struct NdjsonRun::Part {
    Part(const OutputBuilder& first, size_t reserve_hint) : builder(first.sibling(reserve_hint)) {}
    OutputBuilder builder;
    NdjsonScratch scratch;
    StretchOutcome outcome;
};

NdjsonRun::NdjsonRun(const ProjectionRequest& request, const std::vector<Dotpath>& paths,
                     const Selection& selection, OutputFormat format, const ResourcePlan& plan,
                     size_t reserve_hint)
    : selection_(selection),
      chain_keys_(pluckable_chain(paths, format)),
      builder_(request, paths, selection, format, plan, reserve_hint),
      threads_(std::max(plan.threads, 2U)),
      parts_(std::max(plan.ndjson_parts, threads_)) {}

NdjsonRun::~NdjsonRun() = default;

void NdjsonRun::take(std::string_view piece, size_t min_split_size, const std::function<void()>& meanwhile) {
    const uint64_t bytes_before = bytes_before_;
    bytes_before_ += piece.size();
    if (invalid_utf8_ || refused_line_) {
        if (meanwhile) meanwhile();
        // Bytes that are not UTF-8 anywhere win over a refused line.
        if (check_utf8_ && !invalid_utf8_ && !is_valid_utf8(piece)) invalid_utf8_ = true;
        return;
    }
    // Once a failure is known only a refused line can change the outcome: the lines are only
    // checked.
    const bool check_only = failure_.has_value();
    const std::vector<size_t> starts = part_starts(piece, parts_, min_split_size);
    if (starts.size() < 2) {
        take_whole(piece, bytes_before, check_only, meanwhile);
    } else {
        take_parts(piece, bytes_before, starts, check_only, meanwhile);
    }
}

void NdjsonRun::take_whole(std::string_view piece, uint64_t bytes_before, bool check_only,
                           const std::function<void()>& meanwhile) {
    if (meanwhile) meanwhile();
    if (check_utf8_ && !is_valid_utf8(piece)) {
        invalid_utf8_ = true;
        return;
    }
    if (part_state_.empty()) part_state_.push_back(std::make_unique<Part>(builder_, 0));
    const std::atomic<size_t> none{SIZE_MAX};
    StretchOutcome outcome =
        run_stretch(NdjsonLines(piece, lines_before_, bytes_before), selection_, chain_keys_, builder_,
                    part_state_[0]->scratch, Cancel(none, 0), check_only);
    lines_before_ = outcome.last_line;
    if (outcome.refused_line) refused_line_ = std::move(outcome.refused_line);
    if (outcome.failure) failure_ = std::move(outcome.failure);
}

void NdjsonRun::take_parts(std::string_view piece, uint64_t bytes_before, const std::vector<size_t>& starts,
                           bool check_only, const std::function<void()>& meanwhile) {
    const size_t count = starts.size();
    const auto part_text = [&](size_t i) {
        const size_t end = i + 1 < count ? starts[i + 1] : piece.size();
        return piece.substr(starts[i], end - starts[i]);
    };
    while (part_state_.size() < count)
        part_state_.push_back(std::make_unique<Part>(builder_, part_text(part_state_.size()).size()));
    if (!pool_) pool_ = std::make_unique<WorkerPool>(threads_ - 1);

    // The first part counts its lines on from the lines before the piece; the others count from
    // zero, for their place is known only once the parts before them are done.
    std::atomic<size_t> first_refused{SIZE_MAX};
    std::atomic<bool> not_utf8{false};
    pool_->run(
        count,
        [&](size_t i) {
            Part& part = *part_state_[i];
            part.outcome = StretchOutcome();
            // A line feed never ends a character, so the piece is UTF-8 exactly when every part is.
            if (check_utf8_ && !is_valid_utf8(part_text(i))) {
                not_utf8.store(true, std::memory_order_relaxed);
                first_refused.store(0, std::memory_order_relaxed);
                return;
            }
            OutputBuilder& builder = i == 0 ? builder_ : part.builder;
            part.outcome = run_stretch(
                NdjsonLines(part_text(i), i == 0 ? lines_before_ : 0, bytes_before + starts[i]), selection_,
                chain_keys_, builder, part.scratch, Cancel(first_refused, i), check_only);
            if (!part.outcome.refused_line) return;
            size_t seen = first_refused.load(std::memory_order_relaxed);
            while (i < seen && !first_refused.compare_exchange_weak(seen, i, std::memory_order_relaxed)) {
            }
        },
        meanwhile);

    if (not_utf8.load(std::memory_order_relaxed)) {
        invalid_utf8_ = true;
        for (size_t i = 1; i < count; ++i) part_state_[i]->builder.clear();
        return;
    }
    uint64_t lines = 0;
    for (size_t i = 0; i < count; ++i) {
        StretchOutcome& outcome = part_state_[i]->outcome;
        if (outcome.refused_line) {
            if (i > 0) {
                // The same line again, under its number in the whole input.
                NdjsonLine line = *outcome.refused_at;
                line.number += lines;
                NdjsonScratch& scratch = part_state_[i]->scratch;
                if (outcome.refused_while_checking) {
                    outcome.refused_line = ndjson_parse_failure(validate_ndjson_line(line, scratch).error());
                } else {
                    outcome.refused_line =
                        ndjson_parse_failure(read_ndjson_line(line, scratch, &selection_).error());
                }
            }
            refused_line_ = std::move(outcome.refused_line);
            return;
        }
        lines += outcome.last_line;
        if (outcome.failure && !failure_) failure_ = std::move(outcome.failure);
    }
    lines_before_ = lines;
    for (size_t i = 1; i < count; ++i) {
        OutputBuilder& later = part_state_[i]->builder;
        if (!failure_) builder_.absorb(std::move(later));
        later.clear();
    }
}

Result<std::string> NdjsonRun::finish() {
    if (invalid_utf8_) return read_steps::invalid_utf8();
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
        // The run's threads check the pieces for UTF-8 as they take their lines.
        input.leave_utf8_to_caller();
        run->check_utf8();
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
