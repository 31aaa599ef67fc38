#pragma once
// The TOML document while it is being parsed. Finished values (scalars, arrays, inline tables)
// are stored directly as `Value`s; the tables that later headers and dotted keys may still
// extend stay open, with the bookkeeping the table-definition rules need. `finish_toml_table`
// turns an open table into its object Value when parsing is done.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "document/value.h"
#include "select/route.h"

namespace velk::toml {

struct TomlKeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
};

// Member positions by key, for large tables.
using TomlTableIndex = std::unordered_map<std::string, uint32_t, TomlKeyHash, std::equal_to<>>;

// How an open table came to exist; decides what later headers and dotted keys may do.
enum class TomlOrigin : uint8_t {
    // Defined by its own [header], or an element of an array of tables.
    Defined,
    // Created only as an intermediate of a [header] path; a later header may define it.
    Implicit,
    // Created by a dotted key; only further dotted keys extend it.
    Dotted,
};

struct TomlTable;

// A member of a table that is still open: a table, or an array of tables made by [[headers]].
struct TomlChild {
    uint32_t member = 0;  // position of the member in the parent's member list
    bool array_of_tables = false;
    TomlOrigin origin = TomlOrigin::Defined;
    TomlTable* table = nullptr;        // a table
    std::vector<TomlTable*> elements;  // an array of tables
    // For an array of tables: its route, and its first elements already finished (every element
    // but the last is closed).
    Route route = Route::nothing();
    std::vector<Value> finished;
};

struct TomlTable {
    // Document order. Open children hold null here until they are finished.
    std::vector<Object::Member> members;
    // Ascending by `member`, since members are only ever appended.
    std::vector<TomlChild> children;
    std::unique_ptr<TomlTableIndex> index;

    // Position of the member, or -1.
    long find(std::string_view key) const;
    // The open child at a member position, or null when the member is a finished value.
    TomlChild* child_at(size_t member);
    void append(CompactString key, Value value);
    // A table child points to `table`; an array of tables gets its elements later.
    TomlChild& append_child(CompactString key, bool array_of_tables, TomlOrigin origin, TomlTable* table);
};

// The root table and every other table of one document, at stable addresses, allocated in
// large chunks rather than one by one.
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
    // Takes back a table that finishing left empty, to be handed out again.
    void recycle(TomlTable* table) { spare_.push_back(table); }

private:
    static constexpr size_t kChunkSize = 1024;
    std::vector<std::unique_ptr<TomlTable[]>> chunks_;
    size_t used_ = kChunkSize;
    std::vector<TomlTable*> spare_;
};

// The object of a finished document or inline table; consumes the table. Tables the route wants
// nothing of become placeholders; values already finished stay as they are, since dropping them
// would only cost their release. With `document`, the tables below the table that finishing left
// empty go back to it for reuse.
Value finish_toml_table(TomlTable&& table, const Route& route, TomlDocument* document = nullptr);
// The same for a table of `document` below another: with `document`, the table itself goes back
// too once finishing emptied it.
Value finish_toml_child(TomlTable* table, const Route& route, TomlDocument* document);

// The type name of a finished value in failure messages.
std::string_view toml_value_type_name(const Value& value);

}  // namespace velk::toml
