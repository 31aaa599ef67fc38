/*
 * Keeps a table's members in the order they were added and finds them by key, scanning a small
 * table and using a hash index of positions for a larger one.
 */
#include "input/toml_tree.h"

namespace velk {

namespace {

// Tables up to this size are searched linearly; larger ones get a hash index.
constexpr size_t kIndexThreshold = 16;

}  // namespace

// The pointer leads into `members`, so a later append, which may move them, can invalidate it.
TomlNode* TomlTable::find(std::string_view key) {
    if (index) {
        auto it = index->find(key);
        return it == index->end() ? nullptr : &members[it->second].value;
    }
    for (auto& m : members) {
        if (m.key == key) return &m.value;
    }
    return nullptr;
}

// A key already present is not refused: the new member is stored, but find goes on returning the
// first, as emplace keeps an existing entry.
TomlNode& TomlTable::append(std::string_view key, TomlNode node) {
    members.push_back(TomlMember{std::string(key), std::move(node)});
    if (index) {
        index->emplace(members.back().key, static_cast<uint32_t>(members.size() - 1));
    } else if (members.size() > kIndexThreshold) {
        // The 17th member triggers this, and the index must then take in the 16 before it.
        index = std::make_unique<TomlTableIndex>();
        for (size_t i = 0; i < members.size(); ++i) index->emplace(members[i].key, static_cast<uint32_t>(i));
    }
    return members.back().value;
}

std::string_view toml_type_name(const TomlNode& node) {
    switch (node.kind()) {
        case TomlNode::Kind::String: return "string";
        case TomlNode::Kind::Integer: return "integer";
        case TomlNode::Kind::Float: return "float";
        case TomlNode::Kind::Boolean: return "boolean";
        case TomlNode::Kind::DateTime: return "datetime";
        case TomlNode::Kind::Array: return "array";
        case TomlNode::Kind::Table: return (node.origin & kTomlFrozen) ? "inline table" : "table";
    }
    return "value";
}

}  // namespace velk
