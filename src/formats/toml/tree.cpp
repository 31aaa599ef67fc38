/*
 * Keeps the tables of a document open while it is parsed and turns them into object Values
 * afterwards. Members are appended in document order, with null standing in for each open child,
 * and a hash index takes over lookups once a table grows large. Finishing goes depth first: each
 * child becomes a Value in its parent's member slot and its table returns to the document for
 * reuse.
 */
#include "formats/toml/tree.h"

#include <algorithm>
#include <functional>

#include "select/tree_builder.h"

namespace velk::toml {

namespace {

// Tables up to this size are searched linearly; larger ones get an index.
constexpr size_t kIndexThreshold = 16;

size_t key_hash(std::string_view key) { return std::hash<std::string_view>{}(key); }

// Empties a table the route wants nothing of, handing it and every open table below it back.
void discard_children(TomlTable& table, TomlDocument& document) {
    for (TomlChild& child : table.children) {
        if (child.table == nullptr) continue;
        discard_children(*child.table, document);
        child.table->clear();
        // new_table hands a recycled table out as it is, so it has to be empty by now.
        document.recycle(child.table);
    }
    table.clear();
}

}  // namespace

// Needs a non-empty index, as the mask comes from the slot count. Probing ends because add_last
// leaves most slots free.
long TomlKeyIndex::find(const std::vector<Object::Member>& members, std::string_view key) const {
    const size_t mask = slots_.size() - 1;
    for (size_t at = key_hash(key) & mask;; at = (at + 1) & mask) {
        const uint32_t slot = slots_[at];
        if (slot == 0) return -1;
        if (members[slot - 1].first == key) return static_cast<long>(slot - 1);
    }
}

void TomlKeyIndex::add_last(const std::vector<Object::Member>& members) {
    // At most a quarter of the slots are taken, so that a probe soon ends at an empty one.
    if (members.size() * 4 > slots_.size()) {
        // The 17th member makes the first index with 256 slots; the 65th outgrows it and leads to
        // 1024.
        size_t count = 64;
        while (count < members.size() * 8) count *= 2;
        slots_.assign(count, 0);
        // New slots are blank, so the loop below must index every member again, not just the last.
        indexed_ = 0;
    }
    const size_t mask = slots_.size() - 1;
    for (; indexed_ < members.size(); ++indexed_) {
        size_t at = key_hash(members[indexed_].first) & mask;
        while (slots_[at] != 0) at = (at + 1) & mask;
        slots_[at] = static_cast<uint32_t>(indexed_ + 1);
    }
}

void TomlKeyIndex::clear() {
    std::fill(slots_.begin(), slots_.end(), 0);
    indexed_ = 0;
}

long TomlTable::find(std::string_view key) const {
    if (!index.empty()) return index.find(members, key);
    for (size_t i = 0; i < members.size(); ++i) {
        if (members[i].first == key) return static_cast<long>(i);
    }
    return -1;
}

// Null alone does not prove an open child, since nan and the infinities are null too; the member
// must also be found in children. The pointer holds until another child is appended.
TomlChild* TomlTable::child_at(size_t member) {
    if (!members[member].second.is_null()) return nullptr;
    auto it = std::lower_bound(children.begin(), children.end(), member,
                               [](const TomlChild& c, size_t m) { return c.member < m; });
    return (it != children.end() && it->member == member) ? &*it : nullptr;
}

// Duplicate keys are not checked here. The returned reference holds until the next append.
Value& TomlTable::append(std::string_view key, Value value) {
    Object::Member& member = members.emplace_back(key, std::move(value));
    // A reused table that once had an index keeps its slots, so it is indexed from its first
    // member even while small.
    if (!index.empty() || members.size() > kIndexThreshold) index.add_last(members);
    return member.second;
}

TomlChild& TomlTable::append_child(std::string_view key, bool array_of_tables, TomlOrigin origin,
                                   TomlTable* table) {
    append(key, Value());
    TomlChild& child = children.emplace_back();
    child.member = static_cast<uint32_t>(members.size() - 1);
    child.array_of_tables = array_of_tables;
    child.origin = origin;
    child.table = table;
    return child;
}

void TomlTable::clear() {
    members.clear();
    children.clear();
    if (!index.empty()) index.clear();
}

Value finish_toml_child(TomlTable* table, const Route& route, TomlDocument& document) {
    Value value = finish_toml_table(*table, route, document);
    document.recycle(table);
    return value;
}

// Leaves the table without members in use, children or index entries, ready for recycling by
// finish_toml_child.
Value finish_toml_table(TomlTable& table, const Route& route, TomlDocument& document) {
    if (route.reach() == Route::Reach::Nothing) {
        discard_children(table, document);
        return placeholder(Value::Kind::Object);
    }
    for (TomlChild& child : table.children) {
        Object::Member& member = table.members[child.member];
        const Route child_route = route.member(member.first);
        if (child.array_of_tables) {
            Route::Elements elements(child_route);
            // Earlier elements are already finished, so their count is the index of the last one:
            // after two finished elements it is at 2.
            const size_t last = child.finished.size();
            child.finished.push_back(finish_toml_child(child.table, elements.at(last), document));
            member.second = Value::array(Array(std::move(child.finished)));
        } else {
            member.second = finish_toml_child(child.table, child_route, document);
        }
    }
    table.children.clear();
    if (!table.index.empty()) table.index.clear();
    // The children are done with document.order by now, so one scratch vector serves every level.
    return Value::object(Object::from_scratch(table.members, document.order));
}

// The member of an open child holds null and would be named a float, so callers need to rule that
// out with child_at first.
std::string_view toml_value_type_name(const Value& value) {
    switch (value.kind()) {
        case Value::Kind::Null:
            return "float";  // nan and the infinities
        case Value::Kind::Bool:
            return "boolean";
        case Value::Kind::Number:
            return value.as_number().form() == Number::Form::Float ? "float" : "integer";
        case Value::Kind::String:
            return "string";
        case Value::Kind::Array:
            return "array";
        case Value::Kind::Object:
            return "inline table";
    }
    return "value";
}

}  // namespace velk::toml
