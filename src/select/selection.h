#pragma once
// All dotpaths of a run folded into one tree of steps: what every place of a document needs to
// have selected below it. The readers build along it (see Route) and the projection cuts its
// slice along it, so both read the same tree.
//
// The nodes live in one vector and name their children by position, so building, walking and
// destroying the tree never recurse along a path, however long the paths are. An element of an
// array that has both an explicit index and `[]` beside it is selected by the union of the two
// children; the tree keeps them apart (folding one into the other copies subtrees, which grows
// with the square of the path list, or worse), and the walks take the union as they go.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "path/dotpath.h"

namespace velk {

class Selection {
public:
    using NodeId = uint32_t;
    static constexpr NodeId kNoNode = UINT32_MAX;

    struct Node {
        // Everything below this place is selected; no children then.
        bool whole = false;
        // Members to descend into, sorted by key bytes, unique.
        std::vector<std::pair<std::string, NodeId>> keys;
        // Elements to descend into, ascending, unique.
        std::vector<std::pair<uint64_t, NodeId>> indexes;
        // What to select in every element of an array, or kNoNode.
        NodeId each = kNoNode;
    };

    const Node& root() const { return nodes_.front(); }

    // Whether readers keep the members that no path wants, as placeholders, in the objects along
    // a route. Only failure messages need them (a missing key's nearest names), so a run reads
    // without them and reads again with them when a path fails.
    bool keeps_every_name() const { return keeps_every_name_; }
    Selection with_every_name() const {
        Selection copy = *this;
        copy.keeps_every_name_ = true;
        return copy;
    }
    const Node& node(NodeId id) const { return nodes_[id]; }

    // The child for `key` in `node`, or kNoNode. Inline for a node of one key, as of a path's
    // steps, which most keys a reader looks up there are not: they differ in length or in their
    // first byte, and cost no call.
    NodeId key_child(const Node& node, std::string_view key) const {
        if (node.keys.size() != 1) return key_child_among(node, key);
        const auto& [name, child] = node.keys.front();
        if (name.size() != key.size() || (!key.empty() && name[0] != key[0])) return kNoNode;
        return std::string_view(name) == key ? child : kNoNode;
    }
    // The child for `index` in `node`, or null; the `each` child is not included.
    const Node* index_child(const Node& node, uint64_t index) const;

private:
    NodeId key_child_among(const Node& node, std::string_view key) const;
    friend Selection build_selection(const std::vector<Dotpath>& paths);
    std::vector<Node> nodes_;
    bool keeps_every_name_ = false;
};

// The union of everything the paths can select; the root path makes the root whole.
Selection build_selection(const std::vector<Dotpath>& paths);

}  // namespace velk
