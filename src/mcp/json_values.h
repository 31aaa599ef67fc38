#pragma once
// Short builders and readers for the JSON values the server sends and receives.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "document/value.h"

namespace velk::mcp {

inline Value json_string(std::string_view text) { return Value::string(text); }
inline Value json_bool(bool flag) { return Value::boolean(flag); }
inline Value json_unsigned(uint64_t number) { return Value::number(Number::from_unsigned(number)); }

inline Value json_object(std::initializer_list<std::pair<std::string_view, Value>> members) {
    Object object;
    for (const auto& [key, value] : members) object.insert(key, value);
    return Value::object(std::move(object));
}

// The member of an object value, or null when the value is no object or lacks the member.
inline const Value* member(const Value& object, std::string_view key) {
    return object.is_object() ? object.as_object().find(key) : nullptr;
}

// An unsigned integer member that fits 64 bits; absent for any other value.
inline std::optional<uint64_t> unsigned_value(const Value& value) {
    if (value.kind() != Value::Kind::Number) return std::nullopt;
    const Number& number = value.as_number();
    if (number.form() != Number::Form::UnsignedInt) return std::nullopt;
    return number.unsigned_value();
}

}  // namespace velk::mcp
