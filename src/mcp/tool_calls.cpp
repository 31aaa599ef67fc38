#include "mcp/tool_calls.h"

#include <velk/velk.h>

#include <algorithm>
#include <utility>

#include "error/app_error.h"
#include "formats/json/json.h"
#include "mcp/json_values.h"
#include "mcp/text_join.h"
#include "mcp/tool_arguments.h"
#include "mcp/tool_failure.h"
#include "mcp/tool_list.h"

namespace velk::mcp {

namespace {

const Value& input_schema(std::string_view tool) {
    // Built once: the listing is constant for the life of the process.
    static const Value tools = tool_list();
    for (const Value& entry : tools.as_object().find("tools")->as_array()) {
        if (member(entry, "name")->as_string() == tool) return *member(entry, "inputSchema");
    }
    return *member(tools.as_object().find("tools")->as_array()[0], "inputSchema");
}

ToolFailure library_failure(const api::Error& error) {
    ToolFailure failure;
    failure.kind = std::string(api::kind_name(error.kind));
    failure.message = error.message;
    failure.hint = error.hint;
    failure.exit_code = error.exit_status;
    if (error.position)
        failure.position = TextPosition{error.position->line, error.position->column, error.position->offset};
    return failure;
}

ToolFailure io_failure(std::string message, std::string hint) {
    ToolFailure failure;
    failure.kind = std::string(kind_name(ErrorKind::io));
    failure.message = std::move(message);
    failure.hint = std::move(hint);
    failure.exit_code = exit_status(ErrorKind::io);
    return failure;
}

std::string roots_hint(const Roots& roots) {
    std::string hint = "files are read only under: ";
    for (size_t i = 0; i < roots.directories.size(); ++i) {
        if (i > 0) hint += ", ";
        hint += roots.directories[i];
    }
    return hint;
}

// The value's index in the option's list of values: the enums follow the same order.
template <class Enum>
Enum choice(const ToolArguments& arguments, const args::OptionSpec& option, size_t first, Enum absent) {
    const auto given = arguments.text(argument_name(option));
    if (!given) return absent;
    for (size_t i = 0; i < option.values.size(); ++i) {
        if (option.values[i].name == *given) return static_cast<Enum>(i + first);
    }
    return absent;
}

// The document of a call: the file's text, or the inline text where it stands in the arguments,
// and the format the file's name tells.
struct Document {
    InputText file_text;
    std::optional<std::string_view> inline_text;
    api::InputFormat format_from_name = api::InputFormat::detect;

    std::string_view text() const { return inline_text ? *inline_text : file_text.view(); }
};

Result<Document, ToolFailure> read_document(const ToolLimits& limits, const ToolArguments& arguments) {
    const auto file = arguments.text("file");
    const auto text = arguments.text("text");
    if (file.has_value() == text.has_value())
        return argument_failure("give either \"file\" or \"text\", not both nor neither");
    if (text) {
        if (text->size() > limits.max_input_bytes) {
            return io_failure(
                join_text("the text is ", std::to_string(text->size()), " bytes, over the input limit of ",
                          std::to_string(limits.max_input_bytes), " bytes this server was started with"),
                "");
        }
        return Document{InputText(), text, api::InputFormat::detect};
    }
    auto read = read_file_under_roots(limits.roots, *file, limits.max_input_bytes);
    if (!read) {
        return io_failure(std::move(read.error().message),
                          read.error().outside ? roots_hint(limits.roots) : "");
    }
    const api::InputFormat named = api::format_for_file_name(read.value().resolved_path);
    return Document{std::move(read.value().text), std::nullopt, named};
}

api::InputFormat input_format(const ToolArguments& arguments, const Document& document) {
    // The InputFormat values follow "detect" in the option's order.
    const auto forced = choice(arguments, args::kFromOption, 1, api::InputFormat::detect);
    return forced != api::InputFormat::detect ? forced : document.format_from_name;
}

std::string too_large_message(std::string_view what, size_t size, uint64_t max_bytes) {
    return join_text(what, " is ", std::to_string(size), " bytes, over max_bytes ",
                     std::to_string(max_bytes));
}

ToolFailure too_large(std::string message, std::string hint, size_t size, uint64_t max_bytes) {
    ToolFailure failure;
    failure.kind = std::string(kTooLargeKind);
    failure.message = std::move(message);
    failure.hint = std::move(hint);
    failure.extra.insert("size", json_unsigned(size));
    failure.extra.insert("max_bytes", json_unsigned(max_bytes));
    return failure;
}

// The outline of a result text in at most `budget` bytes: every depth when that fits, else the
// deepest that does. Absent when not even the first level fits.
std::optional<Value> outline_within(std::string_view text, api::InputFormat format, uint64_t budget) {
    api::OutlineOptions options;
    options.from = format;
    auto outline = api::outline(text, options);
    if (!outline.ok()) return std::nullopt;
    for (size_t depth = 4; outline.output.size() > budget && depth > 0; --depth) {
        options.max_depth = depth;
        outline = api::outline(text, options);
        if (!outline.ok()) return std::nullopt;
    }
    if (outline.output.size() > budget) return std::nullopt;
    auto value = read_json(outline.output);
    if (!value) return std::nullopt;
    return std::move(value.value());
}

// The selection as a document to outline, in the paths of the input: the JSON output, or for an
// NDJSON input (whose JSON output is the array of each line's result) each line's result on a
// line of its own. Bare values (NDJSON and raw output) and YAML or TOML are left to the JSON form,
// which keeps the structure above the selected values. Absent when that projection fails.
struct SelectionText {
    std::string text;
    api::InputFormat format;
};

std::optional<SelectionText> selection_text(std::string_view input, std::string_view paths,
                                            api::Options options, const std::string& output) {
    const api::OutputFormat asked = options.output;
    options.output = api::OutputFormat::json;
    auto json = api::project(input, paths, options);
    if (!json.ok()) return std::nullopt;

    // Without --from the input format is known only through what "auto" made of it: JSON for
    // everything but NDJSON.
    bool lines = options.from == api::InputFormat::ndjson;
    if (options.from == api::InputFormat::detect) {
        if (asked == api::OutputFormat::automatic) {
            lines = output != json.output;
        } else {
            options.output = api::OutputFormat::automatic;
            auto automatic = api::project(input, paths, options);
            lines = automatic.ok() && automatic.output != json.output;
        }
    }
    if (!lines) return SelectionText{std::move(json.output), api::InputFormat::json};

    auto results = read_json(json.output);
    if (!results || !results.value().is_array()) return std::nullopt;
    std::string text;
    for (const Value& result : results.value().as_array()) {
        append_json(text, result, JsonStyle::compact);
        text += '\n';
    }
    return SelectionText{std::move(text), api::InputFormat::ndjson};
}

// An outline is short next to what it describes; it may use this much even when max_bytes is
// smaller, so that a small limit still gets an outline to narrow the paths with.
inline constexpr uint64_t kLeastOutlineBudget = 4096;

// A projection too large to return: its size, and the outline of what it selected so that the
// next call can ask for less.
ToolFailure projection_too_large(std::string_view input, std::string_view paths, api::Options options,
                                 const std::string& output, uint64_t max_bytes) {
    ToolFailure failure =
        too_large(too_large_message("the result", output.size(), max_bytes),
                  "narrow the paths: the outline lists what they selected", output.size(), max_bytes);
    const uint64_t budget = std::max(max_bytes, kLeastOutlineBudget);
    std::optional<Value> outline;
    if (auto selection = selection_text(input, paths, options, output)) {
        outline = outline_within(selection->text, selection->format, budget);
    }
    if (outline) {
        failure.extra.insert("outline", std::move(*outline));
    } else {
        failure.hint = "narrow the paths: the selection's outline is itself over max_bytes";
    }
    return failure;
}

Result<Value, ToolFailure> run_project(const ToolLimits& limits, const Value& raw_arguments) {
    auto checked = ToolArguments::check(input_schema(kProjectTool), raw_arguments);
    if (!checked) return std::move(checked.error());
    const ToolArguments& arguments = checked.value();
    auto document = read_document(limits, arguments);
    if (!document) return std::move(document.error());

    api::Options options;
    options.from = input_format(arguments, document.value());
    options.output = choice(arguments, args::kOutputOption, 0, api::OutputFormat::automatic);
    options.flat = arguments.flag(argument_name(args::kFlatOption));
    options.allow_missing = arguments.flag(argument_name(args::kAllowMissingOption));
    options.pretty = arguments.flag(argument_name(args::kPrettyOption));
    const std::string_view paths = *arguments.text("paths");
    const uint64_t max_bytes = arguments.count("max_bytes").value_or(kDefaultMaxBytes);

    auto outcome = api::project(document.value().text(), paths, options);
    if (!outcome.ok()) return library_failure(outcome.error);
    if (outcome.output.size() > max_bytes) {
        return projection_too_large(document.value().text(), paths, options, outcome.output, max_bytes);
    }
    return tool_text_result(std::move(outcome.output), std::nullopt);
}

Result<Value, ToolFailure> run_outline(const ToolLimits& limits, ResultShape shape,
                                       const Value& raw_arguments) {
    auto checked = ToolArguments::check(input_schema(kOutlineTool), raw_arguments);
    if (!checked) return std::move(checked.error());
    const ToolArguments& arguments = checked.value();
    auto document = read_document(limits, arguments);
    if (!document) return std::move(document.error());

    api::OutlineOptions options;
    options.from = input_format(arguments, document.value());
    options.max_depth = static_cast<size_t>(arguments.count("max_depth").value_or(0));
    const uint64_t max_bytes = arguments.count("max_bytes").value_or(kDefaultMaxBytes);

    auto outcome = api::outline(document.value().text(), options);
    if (!outcome.ok()) return library_failure(outcome.error);
    if (outcome.output.size() > max_bytes) {
        return too_large(too_large_message("the outline", outcome.output.size(), max_bytes),
                         "pass a smaller max_depth", outcome.output.size(), max_bytes);
    }
    std::optional<Value> structured;
    if (shape == ResultShape::structured) {
        if (auto value = read_json(outcome.output)) structured = std::move(value.value());
    }
    return tool_text_result(std::move(outcome.output), std::move(structured));
}

}  // namespace

std::optional<Value> call_tool(const ToolLimits& limits, ResultShape shape, std::string_view name,
                               const Value& arguments) {
    Result<Value, ToolFailure> result = ToolFailure{};
    if (name == kProjectTool) {
        result = run_project(limits, arguments);
    } else if (name == kOutlineTool) {
        result = run_outline(limits, shape, arguments);
    } else {
        return std::nullopt;
    }
    if (!result) return tool_error_result(result.error(), shape == ResultShape::structured);
    return std::move(result.value());
}

}  // namespace velk::mcp
