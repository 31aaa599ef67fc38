#include "run/run_projection.h"

#include <cstdint>
#include <vector>

#include "document/keep_until_exit.h"
#include "document/tree_memory.h"
#include "formats/json/json.h"
#include "input/arriving_input.h"
#include "input/detect_format.h"
#include "input/read_document.h"
#include "input/windowed_input.h"
#include "output/render.h"
#include "path/dotpath.h"
#include "run/output_builder.h"
#include "run/run_ndjson.h"
#include "run/tree_room.h"
#include "select/selection.h"

namespace velk {

namespace {

// The document read while the input arrived, absent when it did not read (the whole text, read
// again, then tells the exact failure) or when the file grew after that; and the whole input.
struct ArrivedJson {
    std::optional<Value> document;
    std::string_view input;
};

Result<ArrivedJson> read_arriving(ArrivingInput& arriving, const Selection& selection) {
    ArrivedJson arrived;
    arrived.document = read_arriving_json(arriving.arrived_so_far(), arriving, &selection);
    Result<std::string_view> whole = arriving.finish();
    if (!whole) return std::move(whole).error();
    arrived.input = whole.value();
    if (!arriving.fed_whole()) arrived.document.reset();
    return arrived;
}

// Whether the room left is tight for the arriving text, judged from its first piece.
bool arrived_start_is_tight(ArrivingInput& arriving, bool c_library_heap) {
    const std::string_view so_far = arriving.arrived_so_far();
    const char* end = arriving.wait_past(so_far.data() + ArrivingInput::kPieceSize - 1);
    const std::string_view start(so_far.data(), static_cast<size_t>(end - so_far.data()));
    return tree_room_worth_checking(InputFormat::json, start, arriving.expected_size(), c_library_heap);
}

// Whether the whole document is all the paths select: its projection cannot fail, so that no
// failure reads the text again for its message.
bool selects_only_root(const std::vector<Dotpath>& paths) {
    for (const Dotpath& path : paths)
        if (!path.segments.empty()) return false;
    return true;
}

Result<std::vector<Value>> read_again(const WindowedInput& input, const Selection& selection) {
    Result<Value> again = input.read_again(&selection);
    if (!again) return std::move(again).error();
    std::vector<Value> documents;
    documents.push_back(std::move(again).value());
    return documents;
}

}  // namespace

ResourcePlan plan_for(const ProjectionRequest& request, std::optional<InputFormat> format,
                      size_t input_bytes) {
    if (request.plan) return *request.plan;
    RunShape shape;
    shape.format = format;
    shape.input_bytes = input_bytes;
    shape.process_ends_after = false;
    shape.max_threads = request.max_threads;
    return plan_run(shape);
}

Result<std::string> run_projection(const ProjectionRequest& request) {
    Result<std::vector<Dotpath>> parsed = parse_paths(request.paths);
    if (!parsed) {
        // A failed read comes before a path that does not parse.
        if (request.arriving != nullptr) {
            Result<std::string_view> whole = request.arriving->finish();
            if (!whole) return std::move(whole).error();
        }
        if (request.windowed != nullptr) {
            Status<> read = request.windowed->finish();
            if (!read) return std::move(read).error();
        }
        return std::move(parsed).error();
    }
    const std::vector<Dotpath>& paths = parsed.value();

    const Selection selection = build_selection(paths);
    // Trees left to the exit never give a block back, so their blocks may come from the region.
    TreeRegionUse region(request.leave_trees_to_exit);

    // A document already read: by detection, which keeps it when the text reads as JSON, while
    // the input arrived, or through windows. It is not read twice.
    std::optional<Value> already_read;
    std::string_view input = request.input;
    InputFormat input_format;
    // With every place kept, a JSON, YAML or TOML document whose tree cannot fit beside its input is
    // refused as soon as the input is held, with the failure its read would end in after most of
    // its work.
    const bool whole_tree = selection.root().whole;
    // Only the command line's own process is known to allocate from the C library's heap: a
    // host program may have put another allocator in its place.
    const bool c_library_heap = request.leave_trees_to_exit;
    const bool second_thread = request.plan && request.plan->threads >= 2;
    if (request.arriving != nullptr && whole_tree &&
        arrived_start_is_tight(*request.arriving, c_library_heap)) {
        // The text is needed whole first; it is then read as it always is, all of it arrived.
        Result<std::string_view> whole = request.arriving->finish();
        if (!whole) return std::move(whole).error();
        if (tree_cannot_fit(InputFormat::json, whole.value(), c_library_heap, second_thread))
            return AppError::out_of_memory();
    }
    if (request.arriving != nullptr) {
        Result<ArrivedJson> arrived = read_arriving(*request.arriving, selection);
        if (!arrived) return std::move(arrived).error();
        input = arrived.value().input;
        already_read = std::move(arrived.value().document);
        input_format = InputFormat::json;
    } else if (request.windowed != nullptr) {
        Result<Value> read = request.windowed->read(&selection);
        if (!read) return std::move(read).error();
        already_read = std::move(read).value();
        input_format = request.windowed->format();
    } else if (request.input_format) {
        input_format = *request.input_format;
    } else {
        Detection detection = detect_and_read_json(input, &selection);
        input_format = detection.format;
        already_read = std::move(detection.json);
    }
    // A text held whole and not yet read: refused now when its read cannot fit beside it.
    if (request.arriving == nullptr && request.windowed == nullptr && !already_read && whole_tree &&
        tree_room_worth_checking(input_format, input, input.size(), c_library_heap) &&
        tree_cannot_fit(input_format, input, c_library_heap, second_thread))
        return AppError::out_of_memory();
    const OutputFormat output_format = resolve_output_format(request.output_format, input_format);
    // NDJSON frees each line's tree before the next is read. The TOML reader builds the values of
    // a table before it knows whether the selection wants the table, and drops them when it does
    // not: the heap reuses their memory, the region would not.
    if (input_format == InputFormat::ndjson || (input_format == InputFormat::toml && !whole_tree))
        region.end();
    // A file read through windows has no text held: its size is what the output may come to.
    const size_t input_bytes = request.windowed != nullptr ? request.windowed->expected_size() : input.size();
    const ResourcePlan plan = plan_for(request, input_format, input_bytes);
    if (input_format == InputFormat::ndjson)
        return run_ndjson(request, paths, selection, output_format, plan, plan.ndjson_split_size);
    OutputBuilder builder(request, paths, selection, output_format, plan, input_bytes);

    std::vector<Value> documents;
    if (already_read) {
        documents.push_back(std::move(*already_read));
    } else {
        // Read once and rendered as a document, the text is not read again once read past.
        const bool give_back_read = request.input_pages_disposable && selects_only_root(paths) &&
                                    !request.flat && !is_streaming_format(output_format);
        Result<std::vector<Value>> read = read_document(input, input_format, &selection, give_back_read);
        if (!read) return std::move(read).error();
        documents = std::move(read).value();
    }
    Status<> status = Ok{};
    for (Value& document : documents) {
        status = builder.add(document);
        if (!status) break;
    }
    if (!status) {
        // The document was read without the names no path wants, and the failure's message may
        // name the nearest keys: it is taken from the document read again with every name.
        const Selection every_name = selection.with_every_name();
        // A file read through a window is read again: its text is gone.
        Result<std::vector<Value>> again = request.windowed != nullptr
                                               ? read_again(*request.windowed, every_name)
                                               : read_document(input, input_format, &every_name);
        if (again && again.value().size() == 1) {
            Status<> exact = builder.add(again.value().front());
            if (!exact) status = std::move(exact);
            documents.push_back(std::move(again.value().front()));
        }
    }
    if (request.leave_trees_to_exit) {
        for (Value& document : documents) keep_until_exit(std::move(document));
    }
    if (!status) return std::move(status).error();
    if (request.input_done) request.input_done();
    return builder.finish();
}

}  // namespace velk
