#pragma once
// The body of the project command: paths, format, read, project, render.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "document/value.h"
#include "error/result.h"
#include "formats/format.h"
#include "resources/resources.h"
#include "text/piece_sink.h"

namespace velk {

class ArrivingInput;
class WindowedInput;

struct ProjectionRequest {
    std::string_view input;
    // A JSON input still being read, in place of `input`: the document is read as it arrives,
    // and the run's failures are those of the input reading whole first.
    ArrivingInput* arriving = nullptr;
    // A JSON or YAML file read through a window, in place of `input`: only what the selection builds is
    // held, and a failure that needs the text again reads the file again.
    WindowedInput* windowed = nullptr;
    std::string_view paths;
    bool flat = false;
    bool allow_missing = false;
    bool pretty = false;
    std::optional<InputFormat> input_format;  // absent: detect from the content
    OutputFormat output_format = OutputFormat::auto_;
    // The caller ends the process right after the run: the document trees are left for the
    // operating system to reclaim at exit instead of being freed node by node.
    bool leave_trees_to_exit = false;
    // Called at most once, when no part of `input` will be read again: the owner may give its
    // memory back before the output is rendered, so the two are never held at once.
    std::function<void()> input_done;
    // `input` is memory of the caller's that nothing reads after the run: a reader may give the
    // pages of what it has read back while it builds the tree, where no part of the text is
    // needed again.
    bool input_pages_disposable = false;
    // The most threads the run may use, the calling one included; 0 leaves it to the machine.
    unsigned max_threads = 0;
    // The run's resource plan, made by the caller that has put its memory part in place; absent,
    // the run makes its own from the input.
    std::optional<ResourcePlan> plan;
    // For a document output format: the result is handed to this instead of being rendered, and
    // the run's text is empty.
    std::function<void(const Value&)> take_result;
    // Where a long JSON document may go while it is written, a piece at a time, so that it is never
    // held whole; the run's text is then what comes after the last piece. Nothing in the run can
    // fail once a piece has gone.
    PieceSink* output_pieces = nullptr;
};

// The request's plan, or the one for a run of that format and size under the request's settings.
ResourcePlan plan_for(const ProjectionRequest& request, std::optional<InputFormat> format,
                      size_t input_bytes);

// The output text without its final line feed (after what went to `output_pieces`), or the run's
// first failure.
Result<std::string> run_projection(const ProjectionRequest& request);

}  // namespace velk
