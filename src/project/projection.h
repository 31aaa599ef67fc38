#pragma once
// The projection engine: applies dotpaths to one document, either as the list of selected values
// (value walk) or as the smallest slice of the document that holds them (structured walk).
// Absent places and wrong kinds fail with `path_not_found` / `type_mismatch`, or select nothing
// when `allow_missing` is set.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "document/value.h"
#include "error/result.h"
#include "path/dotpath.h"
#include "project/path_trie.h"

namespace velk {

// One selected value, tagged with the text of the dotpath that selected it.
struct SelectedValue {
    std::string path;
    Value value;
};

// A selected place without a copy: both pointers borrow from the caller's paths and document.
struct SelectedRef {
    const Dotpath* path;
    const Value* value;
};

struct SliceMember;
struct SliceElement;

// One document position in the structured walk of a single path (project_path), combined across
// paths by merge_nodes and turned into the result by finish_slice.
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

// Copies of every value one path selects, in document order (depth-first across `[]` steps).
Result<std::vector<Value>> select_values(const Value& document, const Dotpath& path, bool allow_missing);

// The places every path selects, in path order and, within a path, in document order.
Result<std::vector<SelectedRef>> select_refs(const Value& document, const std::vector<Dotpath>& paths,
                                             bool allow_missing);

// Copies of the values every path selects, each tagged with its path's text.
Result<std::vector<SelectedValue>> collect_selected(const Value& document, const std::vector<Dotpath>& paths,
                                                    bool allow_missing);

// The slice one path selects; absent when it selects nothing (only under `allow_missing`).
Result<std::optional<SliceNode>> project_path(const Value& document, const Dotpath& path, bool allow_missing);

// Combines two nodes of one position; a Whole wins over anything, the earlier Whole over a later.
SliceNode merge_nodes(SliceNode earlier, SliceNode later);

// The value a slice stands for; partial arrays are compacted in document order.
Value finish_slice(SliceNode node);

// The smallest slice of the document holding everything the paths select; null when nothing is.
// Fails like the first failing path. The value equals merging every path's project_path node in
// order and finishing it, but is built in one walk along the paths' trie without any nodes.
Result<Value> project_document(const Value& document, const std::vector<Dotpath>& paths, bool allow_missing);

// The same for a document the caller gives up: selected subtrees are moved out, not copied.
// `trie` is build_path_trie(paths), made once for many documents.
Result<Value> project_document(Value&& document, const std::vector<Dotpath>& paths, const PathTrie& trie,
                               bool allow_missing);

}  // namespace velk
