#pragma once
// The parsed TOML document before it is flattened into a Value: TOML's own scalar kinds
// (date-times, nan and infinities) plus the bookkeeping the parser needs to enforce the
// table-definition rules.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace velk {

struct TomlDateTime {
    enum class Offset : uint8_t { None, Utc, Minutes };

    bool has_date = false;
    bool has_time = false;
    bool has_seconds = false;
    bool has_fraction = false;
    Offset offset = Offset::None;
    uint16_t year = 0;
    uint8_t month = 0;
    uint8_t day = 0;
    uint8_t hour = 0;
    uint8_t minute = 0;
    uint8_t second = 0;
    uint32_t nanoseconds = 0;
    int16_t offset_minutes = 0;
};

struct TomlNode;
struct TomlMember;

using TomlArray = std::vector<TomlNode>;

struct TomlKeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
};

// Member positions by key, for large tables.
using TomlTableIndex = std::unordered_map<std::string, uint32_t, TomlKeyHash, std::equal_to<>>;

// Members in document order. Large tables get a hash index so that lookups stay cheap.
struct TomlTable {
    std::vector<TomlMember> members;
    std::unique_ptr<TomlTableIndex> index;

    TomlNode* find(std::string_view key);
    TomlNode& append(std::string_view key, TomlNode node);
};

// How a table or array came to exist; decides what later headers and dotted keys may do.
enum TomlOrigin : uint8_t {
    kTomlPlain = 0,
    // A table created only as an intermediate of a [header] path; a later header may define it.
    kTomlImplicit = 1,
    // A table created by a dotted key; only further dotted keys of the same section extend it.
    kTomlDotted = 2,
    // An inline table or a static array: closed once written.
    kTomlFrozen = 4,
    // An array created by [[header]] sections.
    kTomlArrayOfTables = 8,
};

struct TomlNode {
    using Data = std::variant<std::string, int64_t, double, bool, TomlDateTime, TomlArray, TomlTable>;
    enum class Kind : uint8_t { String, Integer, Float, Boolean, DateTime, Array, Table };

    Data data;
    uint8_t origin = kTomlPlain;

    Kind kind() const { return static_cast<Kind>(data.index()); }
    bool is_table() const { return data.index() == 6; }
    bool is_array() const { return data.index() == 5; }
    TomlTable& table() { return std::get<6>(data); }
    TomlArray& array() { return std::get<5>(data); }
};

struct TomlMember {
    std::string key;
    TomlNode value;
};

// "string", "integer", "float", "boolean", "datetime", "array", "table" or "inline table".
std::string_view toml_type_name(const TomlNode& node);

}  // namespace velk
