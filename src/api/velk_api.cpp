// The public library interface (include/velk/velk.h) over the projection run: translates the
// options into a request and the run's AppError into the public error facts.
#include <velk/velk.h>

#include <new>
#include <optional>

#include "api/api_errors.h"
#include "api/file_input.h"
#include "api/outline.h"
#include "api/visit_value.h"
#include "error/app_error.h"
#include "input/read_input.h"
#include "run/run_projection.h"
#include "velk_version.h"

// Each projection, select and outline call does its work in a lambda run by guarded, which turns
// the returned Result into an Outcome and an exception into the out-of-memory outcome. The
// projection and select calls share make_request; a select then redirects the result to the
// caller's visitor. The text and file variants differ in where the input comes from: the caller's
// view, or a path that is read first. The format lookup by file name stands apart and answers with
// a plain enum value.
static_assert(VELK_VERSION_MAJOR >= 0 && VELK_VERSION_MINOR >= 0 && VELK_VERSION_PATCH >= 0);

namespace velk::api {

namespace {

// Unqualified InputFormat is the public enum here, and velk::InputFormat is the run's own. The
// public `detect` has no counterpart there and becomes an absent format.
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
    // Reached only by a value outside the enumerators, such as a cast integer; it counts as
    // `detect`.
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

// Leaves `input` unset: project and select fill it in afterwards, while the file variants hand the
// request on with the path.
ProjectionRequest make_request(std::string_view paths, const Options& options) {
    ProjectionRequest request;
    request.paths = paths;
    request.flat = options.flat;
    request.allow_missing = options.allow_missing;
    request.pretty = options.pretty;
    request.input_format = input_format(options.from);
    request.output_format = output_format(options.output);
    request.max_threads = options.max_threads;
    return request;
}

// The request of a select: JSON's value, handed over instead of written.
ProjectionRequest make_select_request(std::string_view paths, const Options& options, ValueVisitor& visitor) {
    ProjectionRequest request = make_request(paths, options);
    // Set after make_request, so the caller's `output` and `pretty` have no effect on a select;
    // the other options still apply.
    request.output_format = velk::OutputFormat::json;
    request.pretty = false;
    // The visitor is captured by reference, so the request must run while the visitor is alive.
    // Both select calls run it before they return.
    request.take_result = [&visitor](const Value& result) { visit_value(result, visitor); };
    return request;
}

Outcome outcome_of(Result<std::string> result) {
    Outcome outcome;
    if (result) {
        outcome.success = true;
        // The result was taken by value, so its text can be moved out, which spares a copy of a
        // large output.
        outcome.output = std::move(result).value();
    } else {
        outcome.error = public_error(result.error());
    }
    return outcome;
}

// Runs `body`, whose only exception can be a failed allocation (a thread that cannot start is
// worked around inline); anything else that slipped out would be a resource shortage too, and
// must not end the host program.
template <class Body>
Outcome guarded(Body&& body) noexcept {
    // The conversion to an Outcome is inside the try too, so a failed allocation while the error
    // is being built is also caught. The handler's own call must not throw, since this function is
    // noexcept.
    try {
        return outcome_of(body());
    } catch (...) {
        return out_of_memory_outcome();
    }
}

}  // namespace

Outcome project(std::string_view input, std::string_view paths, const Options& options) noexcept {
    return guarded([&] {
        // Built inside the lambda so that an exception thrown here reaches guarded's handler.
        ProjectionRequest request = make_request(paths, options);
        request.input = input;
        return run_projection(request);
    });
}

Outcome project_file(std::string_view file_path, std::string_view paths, const Options& options) noexcept {
    return guarded([&] { return project_file_text(file_path, make_request(paths, options)); });
}

Outcome select(std::string_view input, std::string_view paths, ValueVisitor& visitor,
               const Options& options) noexcept {
    return guarded([&] {
        ProjectionRequest request = make_select_request(paths, options, visitor);
        request.input = input;
        return run_projection(request);
    });
}

Outcome select_file(std::string_view file_path, std::string_view paths, ValueVisitor& visitor,
                    const Options& options) noexcept {
    return guarded(
        [&] { return project_file_text(file_path, make_select_request(paths, options, visitor)); });
}

Outcome outline(std::string_view input, const OutlineOptions& options) noexcept {
    return guarded([&] { return outline_text(input, input_format(options.from), options.max_depth); });
}

Outcome outline_file(std::string_view file_path, const OutlineOptions& options) noexcept {
    // The return type is spelled out because the two returns below have different types: an error
    // and a Result.
    return guarded([&]() -> Result<std::string> {
        // Settled once, so that reading the file and outlining its text work with the same format.
        const std::optional<velk::InputFormat> format = file_format(file_path, input_format(options.from));
        Result<InputText> text = read_file(file_path, format);
        if (!text) return std::move(text).error();
        // `text` must outlive this call, as the outline reads through a view of it.
        return outline_text(text.value().view(), format, options.max_depth);
    });
}

InputFormat format_for_file_name(std::string_view file_path) noexcept {
    std::optional<velk::InputFormat> format;
    try {
        format = format_from_extension(file_path);
    } catch (const std::bad_alloc&) {
        // There is no Outcome to carry an error here, so a failed allocation gets the same answer
        // as an unknown extension.
        return InputFormat::detect;
    }
    if (!format) return InputFormat::detect;
    // The reverse of input_format: a format added to one needs its case in the other.
    switch (*format) {
        case velk::InputFormat::json:
            return InputFormat::json;
        case velk::InputFormat::yaml:
            return InputFormat::yaml;
        case velk::InputFormat::toml:
            return InputFormat::toml;
        case velk::InputFormat::ndjson:
            return InputFormat::ndjson;
    }
    return InputFormat::detect;
}

std::string_view version() noexcept { return kProgramVersion; }

}  // namespace velk::api
