/*
 * Turns a parsed TOML tree into a Value by recursion, one call per node, moving strings and keys
 * out of the tree on the way, so the tree's contents must not be relied on afterwards.
 */
#include "input/toml_to_value.h"

#include <cmath>

#include "input/toml_datetime.h"

namespace velk {

Value tree_to_value(TomlNode&& node) {
    switch (node.kind()) {
        case TomlNode::Kind::String: return Value::string(std::move(std::get<std::string>(node.data)));
        case TomlNode::Kind::Integer: return Value::number(Number::from_signed(std::get<int64_t>(node.data)));
        case TomlNode::Kind::Float: {
            auto n = Number::from_float(std::get<double>(node.data));
            // An absent number, as for nan and the infinities, becomes null rather than an error.
            return n ? Value::number(*n) : Value::null();
        }
        case TomlNode::Kind::Boolean: return Value::boolean(std::get<bool>(node.data));
        case TomlNode::Kind::DateTime: {
            std::string text;
            append_toml_datetime(text, std::get<TomlDateTime>(node.data));
            return Value::string(std::move(text));
        }
        case TomlNode::Kind::Array: {
            TomlArray& items = node.array();
            Array out;
            out.reserve(items.size());
            for (TomlNode& item : items) out.push_back(tree_to_value(std::move(item)));
            return Value::array(std::move(out));
        }
        case TomlNode::Kind::Table: {
            TomlTable& table = node.table();
            // Members are gathered in document order and handed over together, so the object is
            // put in key order once rather than at each insertion.
            std::vector<Object::Member> members;
            members.reserve(table.members.size());
            for (TomlMember& m : table.members) members.emplace_back(std::move(m.key), tree_to_value(std::move(m.value)));
            return Value::object(Object::from_members(std::move(members)));
        }
    }
    return Value::null();
}

}  // namespace velk
