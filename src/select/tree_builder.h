#pragma once
// What every reader needs to turn the values it reads into a tree: per-level buffers that collect
// a container's children, the finish that moves them into a container of exact size (objects
// sorted by key, the last of equal keys kept), and the placeholder kept where nothing is wanted.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "document/value.h"

namespace velk {

// The value kept in place of an unwanted one: same kind, no content.
inline Value placeholder(Value::Kind kind) {
    switch (kind) {
        case Value::Kind::Null:
            return Value::null();
        case Value::Kind::Bool:
            return Value::boolean(false);
        case Value::Kind::Number:
            return Value::number(Number::from_unsigned(0));
        case Value::Kind::String:
            return Value::string({});
        case Value::Kind::Array:
            return Value::array(Array());
        case Value::Kind::Object:
            return Value::object(Object());
    }
    return Value::null();
}

// Containers at one level are built one after another, never nested, so they share a buffer.
// The buffers are kept from one document to the next (NDJSON lines), so a finished container
// costs exactly one allocation of its final size.
class TreeBuilder {
public:
    // Deeper than any reader lets containers nest.
    static constexpr size_t kLevels = 130;

    std::vector<Value>& items(size_t level) {
        ensure_levels();
        return items_[level];
    }
    std::vector<Object::Member>& members(size_t level) {
        ensure_levels();
        return members_[level];
    }

    Value finish_array(size_t level);
    Value finish_object(size_t level);

private:
    // All levels are made at the first use, before any buffer is held, so none ever moves.
    void ensure_levels() {
        if (items_.empty()) {
            items_.resize(kLevels);
            members_.resize(kLevels);
        }
    }

    std::vector<std::vector<Value>> items_;
    std::vector<std::vector<Object::Member>> members_;
    std::vector<uint32_t> order_;
};

}  // namespace velk
