#pragma once
// The TOML document while it is being parsed. Finished values (scalars, arrays, inline tables)
// are stored directly as `Value`s; the tables that later headers and dotted keys may still
// extend stay open, with the bookkeeping the table-definition rules need. `finish_toml_table`
// turns an open table into its object Value when parsing is done.
//
// Open tables are handed out again once finished, their vectors keeping their room, so that a
// document of many similar tables (the elements of an array of tables) builds each object with
// one allocation of its final size and nothing else.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "document/value.h"
#include "select/route.h"

namespace velk::toml {

// How an open table came to exist; decides what later headers and dotted keys may do.
enum class TomlOrigin : uint8_t {
    // Defined by its own [header], or an element of an array of tables.
    Defined,
    // Created only as an intermediate of a [header] path; a later header may define it.
    Implicit,
    // Created by a dotted key; only further dotted keys extend it.
    Dotted,
};

// Member positions of a large table by key: open addressing over the positions, the keys read
// from the members themselves, so that no key is copied into the index.
class TomlKeyIndex {
public:
    bool empty() const { return slots_.empty(); }
    // Position of the member named `key`, or -1.
    long find(const std::vector<Object::Member>& members, std::string_view key) const;
    // Indexes every member up to and including the last one appended.
    void add_last(const std::vector<Object::Member>& members);
    // Drops every position, keeping the room.
    void clear();

private:
    // Position + 1 of a member in each slot, 0 for an empty slot; a power of two in number.
    std::vector<uint32_t> slots_;
    size_t indexed_ = 0;
};

struct TomlTable;

// A member of a table that is still open: a table, or an array of tables made by [[headers]].
struct TomlChild {
    uint32_t member = 0;  // position of the member in the parent's member list
    bool array_of_tables = false;
    TomlOrigin origin = TomlOrigin::Defined;
    // The table; for an array of tables its last element, the only one a header still reaches.
    TomlTable* table = nullptr;
    // For an array of tables: its route, and its elements before the last, finished.
    Route route = Route::nothing();
    std::vector<Value> finished;
};

struct TomlTable {
    // Document order. Open children hold null here until they are finished.
    std::vector<Object::Member> members;
    // Ascending by `member`, since members are only ever appended.
    std::vector<TomlChild> children;
    TomlKeyIndex index;

    // Position of the member, or -1.
    long find(std::string_view key) const;
    // The open child at a member position, or null when the member is a finished value.
    TomlChild* child_at(size_t member);
    // The new member's value.
    Value& append(std::string_view key, Value value);
    // A table child points to `table`; an array of tables gets its elements later.
    TomlChild& append_child(std::string_view key, bool array_of_tables, TomlOrigin origin, TomlTable* table);
    // Empties the table for reuse, keeping the room of its vectors.
    void clear();
};

// The root table and every other table of one document, at stable addresses, allocated in
// large chunks rather than one by one; finished tables are handed out again.
class TomlDocument {
public:
    TomlTable root;

    TomlTable* new_table() {
        if (!spare_.empty()) {
            TomlTable* table = spare_.back();
            spare_.pop_back();
            return table;
        }
        if (used_ == kChunkSize) {
            chunks_.push_back(std::make_unique<TomlTable[]>(kChunkSize));
            used_ = 0;
        }
        return &chunks_.back()[used_++];
    }
    // Takes back a table that finishing emptied, to be handed out again.
    void recycle(TomlTable* table) { spare_.push_back(table); }

    // Scratch for sorting a table's members.
    std::vector<uint32_t> order;

private:
    static constexpr size_t kChunkSize = 256;
    std::vector<std::unique_ptr<TomlTable[]>> chunks_;
    size_t used_ = kChunkSize;
    std::vector<TomlTable*> spare_;
};

// The object of a finished document; consumes the table's members. Tables the route wants
// nothing of become placeholders; values already finished stay as they are. The tables below it
// go back to `document` for reuse.
Value finish_toml_table(TomlTable& table, const Route& route, TomlDocument& document);
// The same for a table of `document` below another, which goes back to it too.
Value finish_toml_child(TomlTable* table, const Route& route, TomlDocument& document);

// The type name of a finished value in failure messages.
std::string_view toml_value_type_name(const Value& value);

}  // namespace velk::toml
