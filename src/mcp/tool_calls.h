#pragma once
// Running the server's tools: the arguments checked, the document read, the library called, the
// outcome turned into a tool result.

#include <cstdint>
#include <optional>
#include <string_view>

#include "document/value.h"
#include "mcp/file_access.h"

namespace velk::mcp {

// The largest file or inline text a call may read unless the server is started with another.
inline constexpr uint64_t kDefaultMaxInputBytes = uint64_t{256} << 20;

// What every call may use, fixed when the server starts.
struct ToolLimits {
    Roots roots;
    uint64_t max_input_bytes = kDefaultMaxInputBytes;  // the largest file or inline text a call may read
};

// Whether the result may carry structured content: the negotiated protocol revision knows it.
enum class ResultShape { text_only, structured };

// Runs one of the listed tools. Absent when no tool has this name.
std::optional<Value> call_tool(const ToolLimits& limits, ResultShape shape, std::string_view name,
                               const Value& arguments);

}  // namespace velk::mcp
