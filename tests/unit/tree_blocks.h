#pragma once
// The tree blocks a document holds, counted from the document itself: what a reader's floor
// count is checked against.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "document/compact_string.h"
#include "document/floor_count.h"
#include "document/value.h"

namespace velk::test {

// The bytes of tree blocks a document holds: its elements and members, and every string or key
// too long to stand inside its value; with `chunk`, each block as the heap takes it.
inline size_t tree_block_bytes(const Value& value, size_t (*chunk)(size_t)) {
    const auto string_bytes = [chunk](std::string_view s) {
        return s.size() > CompactString::kInlineCapacity ? chunk(s.size()) : size_t{0};
    };
    switch (value.kind()) {
        case Value::Kind::String:
            return string_bytes(value.as_string());
        case Value::Kind::Array: {
            size_t bytes = chunk(value.as_array().size() * sizeof(Value));
            for (const Value& element : value.as_array()) bytes += tree_block_bytes(element, chunk);
            return bytes;
        }
        case Value::Kind::Object: {
            size_t bytes = chunk(value.as_object().size() * sizeof(Object::Member));
            for (const auto& [key, member] : value.as_object())
                bytes += string_bytes(key.view()) + tree_block_bytes(member, chunk);
            return bytes;
        }
        default:
            return 0;
    }
}

inline size_t as_asked(size_t bytes) { return bytes; }

// The C library's allocator: an 8-byte header, rounded to 16 bytes, at least 32.
inline size_t as_heap_chunk(size_t bytes) {
    if (bytes == 0) return 0;
#if defined(__GLIBC__)
    return std::max<size_t>(32, (bytes + 8 + 15) / 16 * 16);
#else
    return bytes;
#endif
}

// A floor counted over a text, against the tree its reader built: never above it, as asked for
// or as the heap hands it out, and equal to it where the count is exact.
inline void expect_floor_of_tree(const TreeFloor& floor, const Value& tree, bool exact) {
    const size_t asked = tree_block_bytes(tree, as_asked);
    const size_t on_heap = tree_block_bytes(tree, as_heap_chunk);
    EXPECT_LE(floor.tree, asked);
    EXPECT_LE(floor.tree_on_heap, on_heap);
    if (exact) {
        EXPECT_EQ(floor.tree, asked);
        EXPECT_EQ(floor.tree_on_heap, on_heap);
    }
}

}  // namespace velk::test
