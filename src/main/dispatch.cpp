#include "main/dispatch.h"

#include <unistd.h>

#include "input/read_input.h"
#include "main/completions.h"
#include "main/contract.h"
#include "main/write_all.h"
#include "run/run_projection.h"

namespace velk {

namespace {

// Status for a contract or completion script that could not be written: the output was not produced.
constexpr int kWriteFailureStatus = 2;

DispatchResult write_or_fail(std::string text) {
    text += '\n';
    DispatchResult result;
    if (!write_all(STDOUT_FILENO, text)) result.write_status = kWriteFailureStatus;
    return result;
}

Status<> run_projection_steps(const Cli& cli, std::string_view paths,
                              const std::optional<std::string>& file) {
    auto input = read_input(file);
    if (!input) return std::move(input.error());

    ProjectionRequest request;
    request.input = input.value().view();
    request.paths = paths;
    request.flat = cli.flat;
    request.allow_missing = cli.allow_missing;
    request.pretty = cli.pretty;
    request.input_format = cli.from;
    if (!request.input_format && file) request.input_format = format_from_extension(*file);
    request.output_format = cli.output;
    request.leave_trees_to_exit = true;

    auto output = run_projection(request);
    if (!output) return std::move(output.error());
    output.value() += '\n';
    // A reader that closed the pipe early does not turn a finished run into a failure.
    (void)write_all(STDOUT_FILENO, output.value());
    return Ok{};
}

}  // namespace

DispatchResult dispatch(const Cli& cli) {
    if (!cli.command) {
        if (!cli.paths) return {AppError::usage("no paths given"), 0};
        return {run_projection_steps(cli, *cli.paths, cli.file), 0};
    }
    if (std::holds_alternative<SchemaCommand>(*cli.command)) return write_or_fail(build_contract());
    if (const auto* completions = std::get_if<CompletionsCommand>(&*cli.command)) {
        // generate_completions ends its script with a line feed already.
        std::string script = generate_completions(completions->shell, args::kProgramName);
        DispatchResult result;
        if (!write_all(STDOUT_FILENO, script)) result.write_status = kWriteFailureStatus;
        return result;
    }
    const auto& project = std::get<ProjectCommand>(*cli.command);
    return {run_projection_steps(cli, project.paths, project.file), 0};
}

}  // namespace velk
