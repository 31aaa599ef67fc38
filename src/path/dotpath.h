#pragma once
// The dotpath language: .key, ["quoted.key"], [0], [] and . for the root, comma-separated.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "error/result.h"

namespace velk {

struct PathSegment {
    enum class Type : uint8_t { Key, Index, Each };
    Type type;
    std::string key;     // Key
    uint64_t index = 0;  // Index

    static PathSegment make_key(std::string k) { return {Type::Key, std::move(k), 0}; }
    static PathSegment make_index(uint64_t i) { return {Type::Index, {}, i}; }
    static PathSegment make_each() { return {Type::Each, {}, 0}; }
    friend bool operator==(const PathSegment&, const PathSegment&) = default;
};

struct Dotpath {
    std::vector<PathSegment> segments;  // empty for the root path
    std::string text;                   // as written, trimmed
};

// Splits the argument at top-level commas (outside quotes and brackets) and trims each piece.
std::vector<std::string> split_path_list(std::string_view argument);

// Parses one piece; failures are `path_syntax`.
Result<Dotpath> parse_dotpath(std::string_view piece);

// The whole paths argument; "no paths given" when it is empty or blank.
Result<std::vector<Dotpath>> parse_paths(std::string_view argument);

}  // namespace velk
