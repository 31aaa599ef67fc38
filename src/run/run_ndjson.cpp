#include "run/run_ndjson.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>
#include <thread>

#include "formats/ndjson/ndjson.h"
#include "run/output_builder.h"

namespace velk {

namespace {

AppError ndjson_parse_failure(FormatError error) {
    return AppError::parse(std::string(format_name(InputFormat::ndjson)), std::move(error.message));
}

// What one stretch of lines came to: its first refused line, or else its first other failure.
struct StretchOutcome {
    std::optional<AppError> refused_line;
    std::optional<AppError> failure;
};

// Reads, projects and renders the lines in order. A refused line wins over any projection failure,
// so after the first projection failure the remaining lines are still checked, building nothing.
// `cancelled` lets another stretch say that nothing this one finds can matter any more.
StretchOutcome run_stretch(NdjsonLines lines, const Selection& selection, OutputBuilder& builder,
                           const std::atomic<bool>& cancelled) {
    NdjsonScratch scratch;
    while (std::optional<NdjsonLine> line = lines.next()) {
        if (cancelled.load(std::memory_order_relaxed)) return {};
        Result<Value, FormatError> document = read_ndjson_line(*line, scratch, &selection);
        if (!document) return {ndjson_parse_failure(std::move(document).error()), std::nullopt};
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
        while ((line = lines.next())) {
            if (cancelled.load(std::memory_order_relaxed)) return {};
            Status<FormatError> valid = validate_ndjson_line(*line, scratch);
            if (!valid) return {ndjson_parse_failure(std::move(valid).error()), std::nullopt};
        }
        return {std::nullopt, std::move(status).error()};
    }
    return {};
}

// Where the second part starts: just past the first line feed from the middle on, or absent when
// the input is too small to split or has no line feed there.
std::optional<size_t> split_point(std::string_view input, size_t min_split_size) {
    if (input.size() < min_split_size) return std::nullopt;
    const size_t middle = input.size() / 2;
    const void* line_feed = std::memchr(input.data() + middle, '\n', input.size() - middle);
    if (line_feed == nullptr) return std::nullopt;
    return static_cast<size_t>(static_cast<const char*>(line_feed) - input.data()) + 1;
}

}  // namespace

size_t ndjson_split_size(size_t input_size) {
    // Below a few megabytes a second thread costs more than it saves. The core count is asked
    // for only then: it costs a file read, which small inputs should not pay at start-up.
    constexpr size_t kSplitSize = size_t{4} << 20;
    if (input_size < kSplitSize || std::thread::hardware_concurrency() < 2) return SIZE_MAX;
    return kSplitSize;
}

Result<std::string> run_ndjson(const ProjectionRequest& request, const std::vector<Dotpath>& paths,
                               const Selection& selection, OutputFormat format, size_t min_split_size) {
    const std::string_view input = request.input;
    const std::optional<size_t> split = split_point(input, min_split_size);
    OutputBuilder builder(request, paths, selection, format, split ? *split : input.size());
    std::atomic<bool> never{false};
    if (!split) {
        StretchOutcome outcome = run_stretch(NdjsonLines(input), selection, builder, never);
        if (outcome.refused_line) return std::move(*outcome.refused_line);
        if (outcome.failure) return std::move(*outcome.failure);
        return builder.finish();
    }

    const std::string_view first = input.substr(0, *split);
    const std::string_view second = input.substr(*split);
    const auto lines_before = static_cast<uint64_t>(std::count(first.begin(), first.end(), '\n'));
    OutputBuilder second_builder(request, paths, selection, format, second.size());
    std::atomic<bool> first_refused{false};
    StretchOutcome second_outcome;
    std::exception_ptr second_exception;
    std::thread worker([&] {
        try {
            second_outcome =
                run_stretch(NdjsonLines(second, lines_before), selection, second_builder, first_refused);
        } catch (...) {
            second_exception = std::current_exception();
        }
    });
    StretchOutcome first_outcome;
    try {
        first_outcome = run_stretch(NdjsonLines(first), selection, builder, never);
    } catch (...) {
        first_refused.store(true, std::memory_order_relaxed);
        worker.join();
        throw;
    }
    // A refused line in the first part wins whatever the second part holds.
    if (first_outcome.refused_line) first_refused.store(true, std::memory_order_relaxed);
    worker.join();
    if (first_outcome.refused_line) return std::move(*first_outcome.refused_line);
    if (second_exception) std::rethrow_exception(second_exception);
    if (second_outcome.refused_line) return std::move(*second_outcome.refused_line);
    if (first_outcome.failure) return std::move(*first_outcome.failure);
    if (second_outcome.failure) return std::move(*second_outcome.failure);
    builder.absorb(std::move(second_builder));
    return builder.finish();
}

}  // namespace velk
