/*
 * Validates a tool call's arguments against the tool's input schema, then serves typed reads of
 * them. ToolArguments::check walks the given members first, then the required names, and stops at
 * the first failure; check_value reads type, enum and minimum from the matching property. The
 * readers do no kind checks of their own, so they rely on check having passed and on the caller
 * asking for each name by its schema type. The object points into the caller's Value, which has to
 * outlive it.
 */
#include "mcp/tool_arguments.h"

#include <string>

#include "mcp/json_values.h"
#include "mcp/text_join.h"

namespace velk::mcp {

namespace {

std::string_view type_of(const Value& property) {
    const Value* type = member(property, "type");
    return type && type->kind() == Value::Kind::String ? type->as_string() : std::string_view();
}

std::string listed(const Value& names) {
    std::string out;
    for (const Value& name : names.as_array()) {
        if (!out.empty()) out += ", ";
        out += name.as_string();
    }
    return out;
}

// Whether the value has the property's type; a JSON integer written as 5.0 is not an integer.
std::optional<ToolFailure> check_value(std::string_view name, const Value& property, const Value& value) {
    const std::string_view type = type_of(property);
    if (type == "string") {
        if (value.kind() != Value::Kind::String)
            return argument_failure(join_text(in_quotes(name), " must be a string"));
        if (const Value* choices = member(property, "enum")) {
            for (const Value& choice : choices->as_array()) {
                if (choice.as_string() == value.as_string()) return std::nullopt;
            }
            return argument_failure(join_text(in_quotes(name), " must be one of: ", listed(*choices)));
        }
        return std::nullopt;
    }
    if (type == "boolean") {
        if (value.kind() != Value::Kind::Bool)
            return argument_failure(join_text(in_quotes(name), " must be true or false"));
        return std::nullopt;
    }
    if (type == "integer") {
        const std::optional<uint64_t> number = unsigned_value(value);
        const Value* minimum = member(property, "minimum");
        // Without a usable minimum the bound is 0. For max_bytes, whose minimum is 1, a value of 0
        // fails with "must be a whole number of at least 1".
        const uint64_t least = minimum ? unsigned_value(*minimum).value_or(0) : 0;
        if (!number || *number < least) {
            return argument_failure(
                join_text(in_quotes(name), " must be a whole number of at least ", std::to_string(least)));
        }
        return std::nullopt;
    }
    // A type other than these three, or none at all, is accepted unchecked, so a schema that uses
    // a new type needs a branch here.
    return std::nullopt;
}

}  // namespace

Result<ToolArguments, ToolFailure> ToolArguments::check(const Value& input_schema, const Value& arguments) {
    if (!arguments.is_null() && !arguments.is_object())
        return argument_failure("the arguments must be an object");
    const Value* properties = member(input_schema, "properties");
    if (arguments.is_object()) {
        // Unknown names are reported before missing ones: {"path": ".a"} for the project tool
        // fails on "path", not on the absent "paths".
        for (const auto& [name, value] : arguments.as_object()) {
            const Value* property = member(*properties, name.view());
            if (!property) return argument_failure(join_text("unknown argument ", in_quotes(name.view())));
            if (auto failure = check_value(name.view(), *property, value)) return std::move(*failure);
        }
    }
    if (const Value* required = member(input_schema, "required")) {
        for (const Value& name : required->as_array()) {
            if (!member(arguments, name.as_string())) {
                return argument_failure(
                    join_text("the argument ", in_quotes(name.as_string()), " is required"));
            }
        }
    }
    // Null arguments become a null pointer, which find answers as not given, whatever the name.
    return ToolArguments(arguments.is_object() ? &arguments : nullptr);
}

const Value* ToolArguments::find(std::string_view name) const {
    return arguments_ ? member(*arguments_, name) : nullptr;
}

std::optional<std::string_view> ToolArguments::text(std::string_view name) const {
    const Value* value = find(name);
    if (!value) return std::nullopt;
    return value->as_string();
}

bool ToolArguments::flag(std::string_view name) const {
    const Value* value = find(name);
    return value && value->as_bool();
}

std::optional<uint64_t> ToolArguments::count(std::string_view name) const {
    const Value* value = find(name);
    if (!value) return std::nullopt;
    return unsigned_value(*value);
}

}  // namespace velk::mcp
