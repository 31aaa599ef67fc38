#include "main/dispatch.h"

#include "document/tree_memory.h"
#include "input/arriving_input.h"
#include "input/read_input.h"
#include "input/read_steps.h"
#include "input/windowed_input.h"
#include "main/completions.h"
#include "main/contract.h"
#include "main/write_all.h"
#include "path/dotpath.h"
#include "resources/resources.h"
#include "run/run_ndjson.h"
#include "run/run_projection.h"

namespace velk {

namespace {

// The run's plan for an input of this size, its memory part put in place: the process ends
// after the run, so the whole heap is the run's.
ResourcePlan plan_and_prepare(std::optional<InputFormat> format, size_t input_bytes, bool size_known = true,
                              bool named_file = false, bool whole_tree = false) {
    RunShape shape;
    shape.named_file = named_file;
    shape.whole_tree = whole_tree;
    shape.format = format;
    shape.input_bytes = input_bytes;
    shape.size_known = size_known;
    shape.process_ends_after = true;
    const ResourcePlan plan = plan_run(shape);
    apply_memory_plan(plan);
    if (plan.tree_region != 0)
        reserve_tree_region(plan.tree_region, plan.tree_huge_pages(), plan.tree_fault_ahead);
    return plan;
}

// Whether the paths select the whole document, all of which is then built. Paths that do not parse
// are judged by the run.
bool selects_root(std::string_view paths) {
    Result<std::vector<Dotpath>> parsed = parse_paths(paths);
    if (!parsed) return false;
    for (const Dotpath& path : parsed.value())
        if (path.segments.empty()) return true;
    return false;
}

Status<> run_projection_steps(const Cli& cli, std::string_view paths,
                              const std::optional<std::string>& file) {
    std::optional<InputFormat> input_format = cli.from;
    if (!input_format && file) input_format = format_from_extension(*file);

    ProjectionRequest request;
    request.paths = paths;
    request.flat = cli.flat;
    request.allow_missing = cli.allow_missing;
    request.pretty = cli.pretty;
    request.input_format = input_format;
    request.output_format = cli.output;
    request.leave_trees_to_exit = true;
    // A long document goes out as it is written; the rest of the output follows it.
    OutputPieces pieces;
    request.output_pieces = &pieces;
    const bool whole_tree = selects_root(paths);

    Result<std::string> output = std::string();
    Result<std::unique_ptr<ArrivingInput>> arriving = std::unique_ptr<ArrivingInput>();
    if (input_format == InputFormat::json) {
        // The plan is made, and its memory put in place, before the reading thread starts.
        const bool named_file = file.has_value();
        arriving = ArrivingInput::open(file, [&](size_t size) -> std::optional<Arrival> {
            request.plan = plan_and_prepare(InputFormat::json, size, true, named_file, whole_tree);
            if (request.plan->read_in_window) return std::nullopt;
            if (request.plan->read_while_parsing) return Arrival::on_thread;
            if (request.plan->read_on_demand) return Arrival::on_demand;
            return std::nullopt;
        });
    }
    if (!arriving) return std::move(arriving.error());
    if (input_format == InputFormat::yaml && file.has_value() && !whole_tree) {
        // A named YAML file is planned from the size it has now; what cannot be asked is read whole.
        Result<read_steps::InputSize> size = read_steps::input_size(file);
        if (size && size.value().expected != 0)
            request.plan = plan_and_prepare(InputFormat::yaml, size.value().expected, true, true);
    }
    Result<std::unique_ptr<WindowedInput>> windowed = std::unique_ptr<WindowedInput>();
    if (request.plan && request.plan->read_in_window)
        windowed = WindowedInput::open(*file, request.plan->threads >= 2, WindowedInput::kPieceSize,
                                       *input_format, request.plan->array_threads);
    if (!windowed) return std::move(windowed.error());
    if (windowed.value()) windowed.value()->leave_threads_to_exit();
    if (input_format == InputFormat::ndjson) {
        // Lines are read and dropped piece by piece: memory stays flat however many there are.
        auto input = LinePieces::open(file);
        if (!input) return std::move(input.error());
        const size_t size = input.value().expected_size();
        // A pipe tells no size: its lines come in pieces, each planned for as one.
        request.plan = size != 0 ? plan_and_prepare(InputFormat::ndjson, size)
                                 : plan_and_prepare(InputFormat::ndjson, LinePieces::kPieceSize, false);
        output = run_ndjson_pieces(request, input.value());
    } else if (WindowedInput* window = windowed.value().get()) {
        request.windowed = window;
        request.input_done = [window] { window->release(); };
        output = run_projection(request);
    } else if (ArrivingInput* reading = arriving.value().get()) {
        request.arriving = reading;
        request.input_done = [reading] { reading->release(); };
        output = run_projection(request);
    } else {
        auto input = read_input(file, input_format == InputFormat::json);
        if (!input) return std::move(input.error());
        if (!request.plan)
            request.plan =
                plan_and_prepare(input_format, input.value().view().size(), true, false, whole_tree);
        request.input = input.value().view();
        request.input_pages_disposable = true;
        request.input_done = [&text = input.value()] { text.release(); };
        output = run_projection(request);
    }
    if (!output) return std::move(output.error());
    output.value() += '\n';
    pieces.take(output.value());
    return pieces.status();
}

}  // namespace

Status<> dispatch(const Cli& cli) {
    if (!cli.command) {
        if (!cli.paths) return AppError::usage("no paths given");
        return run_projection_steps(cli, *cli.paths, cli.file);
    }
    if (std::holds_alternative<SchemaCommand>(*cli.command)) return write_output(build_contract() + '\n');
    if (const auto* completions = std::get_if<CompletionsCommand>(&*cli.command)) {
        // generate_completions ends its script with a line feed already.
        return write_output(generate_completions(completions->shell, args::kProgramName));
    }
    const auto& project = std::get<ProjectCommand>(*cli.command);
    return run_projection_steps(cli, project.paths, project.file);
}

}  // namespace velk
