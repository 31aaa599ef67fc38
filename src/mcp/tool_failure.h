#pragma once
// A failed tool call as the agent sees it: the error envelope's facts, and for some failures
// more members (the size of a result that was too large, the outline of what it selected).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "document/value.h"

namespace velk::mcp {

// Kinds the server adds to the library's own for failures of its own making.
inline constexpr std::string_view kTooLargeKind = "result_too_large";

struct TextPosition {
    uint64_t line = 0;
    uint64_t column = 0;
    uint64_t offset = 0;
};

struct ToolFailure {
    std::string kind;
    std::string message;
    std::string hint;                      // empty when there is none
    int exit_code = 0;                     // the command line's status for the kind; 0 for the server's kinds
    std::optional<TextPosition> position;  // where in the input, when known
    Object extra;                          // more members of the error object
};

// A failure of the arguments themselves, of kind "usage" as on the command line.
ToolFailure argument_failure(std::string message);

// The result of a tool call that failed: {"content":[{"type":"text","text":...}],"isError":true},
// with the same error object as structured content when `structured` is set.
Value tool_error_result(const ToolFailure& failure, bool structured);

// The result of a call that succeeded: the text, and the structured content when given.
Value tool_text_result(std::string text, std::optional<Value> structured);

}  // namespace velk::mcp
