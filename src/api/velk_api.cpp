// The public library interface (include/velk/velk.h) over the projection run: translates the
// options into a request and the run's AppError into the public error facts.
#include <velk/velk.h>

#include <new>
#include <optional>

#include "error/app_error.h"
#include "run/run_projection.h"
#include "velk_version.h"

namespace velk::api {

namespace {

std::optional<velk::InputFormat> input_format(InputFormat from) {
    switch (from) {
        case InputFormat::detect:
            return std::nullopt;
        case InputFormat::json:
            return velk::InputFormat::json;
        case InputFormat::yaml:
            return velk::InputFormat::yaml;
        case InputFormat::toml:
            return velk::InputFormat::toml;
        case InputFormat::ndjson:
            return velk::InputFormat::ndjson;
    }
    return std::nullopt;
}

velk::OutputFormat output_format(OutputFormat output) {
    switch (output) {
        case OutputFormat::automatic:
            return velk::OutputFormat::auto_;
        case OutputFormat::json:
            return velk::OutputFormat::json;
        case OutputFormat::yaml:
            return velk::OutputFormat::yaml;
        case OutputFormat::toml:
            return velk::OutputFormat::toml;
        case OutputFormat::ndjson:
            return velk::OutputFormat::ndjson;
        case OutputFormat::raw:
            return velk::OutputFormat::raw;
    }
    return velk::OutputFormat::auto_;
}

Error public_error(const AppError& error) {
    Error out;
    out.kind = kind_name(error.kind);
    out.message = message_text(error);
    if (auto hint = hint_text(error.kind)) out.hint = *hint;
    out.exit_status = exit_status(error.kind);
    return out;
}

}  // namespace

Outcome project(std::string_view input, std::string_view paths, const Options& options) noexcept {
    try {
        ProjectionRequest request;
        request.input = input;
        request.paths = paths;
        request.flat = options.flat;
        request.allow_missing = options.allow_missing;
        request.pretty = options.pretty;
        request.input_format = input_format(options.from);
        request.output_format = output_format(options.output);

        Outcome outcome;
        auto output = run_projection(request);
        if (output) {
            outcome.output = std::move(output.value());
        } else {
            outcome.error = public_error(output.error());
        }
        return outcome;
    } catch (...) {
        // Memory running out is the one failure the run raises (a thread that cannot start is
        // worked around inline); anything else that slipped out is a resource shortage too.
        // Reported without allocating: the short texts fit the strings' inline buffers.
        Outcome outcome;
        outcome.error.kind = "io";
        outcome.error.message = "out of memory";
        outcome.error.exit_status = exit_status(ErrorKind::io);
        return outcome;
    }
}

std::string_view version() noexcept { return kProgramVersion; }

}  // namespace velk::api
