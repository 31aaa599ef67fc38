/*
 * Holds the tables of a TOML document while they are open and converts them into object values at
 * the end. A finished value sits directly in its table's member list; an open table or array of
 * tables leaves a null there and has a child record tied to that position. Looking up an open
 * table therefore takes two steps, key to position and position to record. Finishing walks down
 * the records along with the selection's route and replaces the nulls it reaches.
 */
#include "formats/toml/tree.h"

#include <algorithm>

#include "select/tree_builder.h"

namespace velk::toml {

namespace {

// Tables up to this size are searched linearly; larger ones get a hash index.
constexpr size_t kIndexThreshold = 16;

}  // namespace

long TomlTable::find(std::string_view key) const {
    if (index) {
        auto it = index->find(key);
        return it == index->end() ? -1 : static_cast<long>(it->second);
    }
    // At most 16 members are searched here, since `append` builds the index with the 17th.
    for (size_t i = 0; i < members.size(); ++i) {
        if (members[i].first == key) return static_cast<long>(i);
    }
    return -1;
}

// A null member is not proof of an open child, because nan and the infinities are stored as null
// too. The record found must match exactly: with children at members 2 and 5, asking for 3 lands
// on 5 and gives null.
TomlChild* TomlTable::child_at(size_t member) {
    if (!members[member].second.is_null()) return nullptr;
    auto it = std::lower_bound(children.begin(), children.end(), member,
                               [](const TomlChild& c, size_t m) { return c.member < m; });
    return (it != children.end() && it->member == member) ? &*it : nullptr;
}

// Does not look for duplicates, so callers have to check with `find` first.
void TomlTable::append(CompactString key, Value value) {
    members.emplace_back(std::move(key), std::move(value));
    if (index) {
        // The key has been moved from by now, so the index copies it from the stored member.
        index->emplace(members.back().first, static_cast<uint32_t>(members.size() - 1));
    } else if (members.size() > kIndexThreshold) {
        index = std::make_unique<TomlTableIndex>();
        index->reserve(members.size() * 2);
        for (size_t i = 0; i < members.size(); ++i)
            index->emplace(members[i].first, static_cast<uint32_t>(i));
    }
}

// The returned reference points into `children` and lasts only until the next child is added to
// this table.
TomlChild& TomlTable::append_child(CompactString key, bool array_of_tables, TomlOrigin origin,
                                   TomlTable* table) {
    append(std::move(key), Value());
    TomlChild& child = children.emplace_back();
    child.member = static_cast<uint32_t>(members.size() - 1);
    child.array_of_tables = array_of_tables;
    child.origin = origin;
    child.table = table;
    return child;
}

// `new_table` hands recycled tables out without clearing them, so a table that became a
// placeholder, and still has its members, must not go back.
Value finish_toml_child(TomlTable* table, const Route& route, TomlDocument* document) {
    Value value = finish_toml_table(std::move(*table), route, document);
    if (document != nullptr && route.reach() != Route::Reach::Nothing) document->recycle(table);
    return value;
}

Value finish_toml_table(TomlTable&& table, const Route& route, TomlDocument* document) {
    if (route.reach() == Route::Reach::Nothing) return placeholder(Value::Kind::Object);
    for (TomlChild& child : table.children) {
        Object::Member& member = table.members[child.member];
        const Route child_route = route.member(member.first);
        if (child.array_of_tables) {
            Array items;
            items.reserve(child.elements.size());
            // Elements finished earlier are moved over and only the rest are converted: with three
            // elements and two finished, the loop below handles just index 2.
            for (Value& done : child.finished) items.push_back(std::move(done));
            Route::Elements elements(child_route);
            for (size_t i = child.finished.size(); i < child.elements.size(); ++i)
                items.push_back(finish_toml_child(child.elements[i], elements.at(i), document));
            member.second = Value::array(std::move(items));
        } else {
            member.second = finish_toml_child(child.table, child_route, document);
        }
    }
    // Release the bookkeeping as soon as the table is converted, so that its memory is reused.
    std::vector<TomlChild>().swap(table.children);
    table.index.reset();
    // The members go last, since the child records above refer to them by position.
    return Value::object(Object::from_members(std::move(table.members)));
}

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
