#pragma once
// The reference answer the projection engine is checked against: each path's slice built on its
// own as a tree of nodes, the nodes merged path by path and finished into a value, and the
// selected values copied with their paths' texts.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "document/value.h"
#include "error/result.h"
#include "path/dotpath.h"

namespace velk::test {

// One selected value, tagged with the text of the dotpath that selected it.
struct SelectedValue {
    std::string path;
    Value value;
};

struct SliceMember;
struct SliceElement;

// One document position in the walk of a single path (project_path), combined across paths by
// merge_nodes and turned into the result by finish_slice.
struct SliceNode {
    enum class Type : uint8_t { Whole, PartialObject, PartialArray };
    Type type = Type::Whole;
    // Whole: the complete value at this position, borrowed from the document until finish_slice
    // copies it, so a node never outlives its document.
    const Value* whole = nullptr;
    // PartialObject: the remaining members, sorted by name bytes, unique.
    std::vector<SliceMember> members;
    // PartialArray: the remaining elements by their document position, ascending, unique.
    std::vector<SliceElement> elements;

    static SliceNode make_whole(const Value& value);
    static SliceNode make_object();
    static SliceNode make_array();
};

struct SliceMember {
    std::string name;
    SliceNode node;
};

struct SliceElement {
    uint64_t position;
    SliceNode node;
};

// Copies of the values every path selects, each tagged with its path's text.
Result<std::vector<SelectedValue>> collect_selected(const Value& document, const std::vector<Dotpath>& paths,
                                                    bool allow_missing);

// The slice one path selects; absent when it selects nothing (only under `allow_missing`).
Result<std::optional<SliceNode>> project_path(const Value& document, const Dotpath& path, bool allow_missing);

// Combines two nodes of one position; a Whole wins over anything, the earlier Whole over a later.
SliceNode merge_nodes(SliceNode earlier, SliceNode later);

// The value a slice stands for; partial arrays are compacted in document order.
Value finish_slice(SliceNode node);

}  // namespace velk::test
