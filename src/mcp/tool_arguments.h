#pragma once
// Checking a call's arguments against the tool's input schema, the one description of them:
// no unknown names, the required ones present, each of its type, in its list or range.

#include <cstdint>
#include <optional>
#include <string_view>

#include "document/value.h"
#include "error/result.h"
#include "mcp/tool_failure.h"

namespace velk::mcp {

// The arguments of one call, once they match the schema.
class ToolArguments {
public:
    // Checks `arguments` (an object, or null for none) against `input_schema`.
    static Result<ToolArguments, ToolFailure> check(const Value& input_schema, const Value& arguments);

    // Each answers the argument, or absent when it was not given; the schema fixed its type.
    std::optional<std::string_view> text(std::string_view name) const;
    bool flag(std::string_view name) const;  // false when not given
    std::optional<uint64_t> count(std::string_view name) const;

private:
    explicit ToolArguments(const Value* arguments) : arguments_(arguments) {}
    const Value* find(std::string_view name) const;
    const Value* arguments_;  // null when the call had none
};

}  // namespace velk::mcp
