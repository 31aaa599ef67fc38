/*
 * Builds the tool results that go back to the client, for failures and successes alike. A
 * ToolFailure becomes one error object, which is sent as compact JSON text and, when asked for,
 * again as structured content. Both results share a content array with a single text item and
 * state isError, so a client can tell the two apart by that member.
 */
#include "mcp/tool_failure.h"

#include <utility>

#include "error/app_error.h"
#include "formats/json/json.h"
#include "mcp/json_values.h"

namespace velk::mcp {

namespace {

Value text_content(std::string text) {
    Array content;
    content.push_back(json_object({{"type", json_string("text")}}));
    content.back().as_object().insert("text", Value::string(text));
    return Value::array(std::move(content));
}

// {"error":{...}}, the shape of the command line's error envelope.
Value error_object(const ToolFailure& failure) {
    // Copied because the failure is const; the members of extra, such as size and max_bytes, end
    // up beside kind and message.
    Object error = failure.extra;
    error.insert("kind", json_string(failure.kind));
    error.insert("message", json_string(failure.message));
    if (!failure.hint.empty()) error.insert("hint", json_string(failure.hint));
    // Status 0 marks a kind without a command line status, as in too_large, so the member is left
    // out.
    if (failure.exit_code != 0)
        error.insert("exit_code", json_unsigned(static_cast<uint64_t>(failure.exit_code)));
    if (failure.position) {
        error.insert("position", json_object({{"line", json_unsigned(failure.position->line)},
                                              {"column", json_unsigned(failure.position->column)},
                                              {"offset", json_unsigned(failure.position->offset)}}));
    }
    return json_object({{"error", Value::object(std::move(error))}});
}

}  // namespace

ToolFailure argument_failure(std::string message) {
    ToolFailure failure;
    failure.kind = std::string(kind_name(ErrorKind::usage));
    failure.exit_code = exit_status(ErrorKind::usage);
    failure.message = std::move(message);
    failure.hint = "see the tool's inputSchema in tools/list";
    return failure;
}

Value tool_error_result(const ToolFailure& failure, bool structured) {
    Value error = error_object(failure);
    Object result;
    // The text has to be written before the error is moved into structuredContent below.
    result.insert("content", text_content(write_json(error, JsonStyle::compact)));
    result.insert("isError", json_bool(true));
    if (structured) result.insert("structuredContent", std::move(error));
    return Value::object(std::move(result));
}

Value tool_text_result(std::string text, std::optional<Value> structured) {
    Object result;
    result.insert("content", text_content(std::move(text)));
    result.insert("isError", json_bool(false));
    if (structured) result.insert("structuredContent", std::move(*structured));
    return Value::object(std::move(result));
}

}  // namespace velk::mcp
