/*
 * Folds a list of dotpaths into one tree whose nodes all sit in one vector and name their children
 * by position in it, with the root at 0. Paths are added one at a time, sharing nodes for the
 * steps they have in common, and each node's child lists are sorted at the end. The index lookup
 * is a binary search, so it relies on that final sort.
 */
#include "project/path_trie.h"

#include <algorithm>
#include <map>
#include <string_view>

namespace velk {

const PathTrie::Node* PathTrie::index_child(const Node& node, uint64_t index) const {
    // Finds the first entry not below `index`: with entries 1 and 4, asking for 3 lands on 4, and
    // the comparison below turns that into null.
    auto it = std::lower_bound(node.indexes.begin(), node.indexes.end(), index,
                               [](const auto& entry, uint64_t i) { return entry.first < i; });
    if (it == node.indexes.end() || it->first != index) return nullptr;
    return &nodes_[it->second];
}

PathTrie build_path_trie(const std::vector<Dotpath>& paths) {
    using NodeId = PathTrie::NodeId;
    PathTrie trie;
    std::vector<PathTrie::Node>& nodes = trie.nodes_;
    nodes.emplace_back();
    // Children are appended unsorted while paths are added and found again through these maps,
    // so adding n paths costs n log n, not the n squared of inserting into sorted vectors.
    std::map<std::pair<NodeId, std::string_view>, NodeId> key_children;
    std::map<std::pair<NodeId, uint64_t>, NodeId> index_children;
    // Adding a node may move the whole vector, so callers keep ids and look up `nodes[at]` again
    // afterwards.
    auto new_node = [&nodes] {
        nodes.emplace_back();
        return static_cast<NodeId>(nodes.size() - 1);
    };

    for (const Dotpath& path : paths) {
        NodeId at = 0;
        bool covered = false;
        for (const PathSegment& segment : path.segments) {
            // A shorter path already selects everything here: after `a`, the path `a.b` adds
            // nothing.
            if (nodes[at].whole) {
                covered = true;
                break;
            }
            NodeId next = PathTrie::kNoNode;
            switch (segment.type) {
                case PathSegment::Type::Key: {
                    // The map's view borrows from `paths`, since the node's own copy of the key
                    // can move as the vectors grow.
                    auto [it, added] = key_children.try_emplace({at, segment.key}, PathTrie::kNoNode);
                    if (added) {
                        it->second = new_node();
                        nodes[at].keys.emplace_back(segment.key, it->second);
                    }
                    next = it->second;
                    break;
                }
                case PathSegment::Type::Index: {
                    auto [it, added] = index_children.try_emplace({at, segment.index}, PathTrie::kNoNode);
                    if (added) {
                        it->second = new_node();
                        nodes[at].indexes.emplace_back(segment.index, it->second);
                    }
                    next = it->second;
                    break;
                }
                case PathSegment::Type::Each:
                    if (nodes[at].each == PathTrie::kNoNode) {
                        const NodeId child = new_node();
                        nodes[at].each = child;
                    }
                    next = nodes[at].each;
                    break;
            }
            at = next;
        }
        if (covered) continue;
        // Whatever was below stays in the vector but is no longer reachable.
        PathTrie::Node& node = nodes[at];
        // With `a.b` added before `a`, node `a` drops `b` here. The maps still hold that child,
        // but later paths stop at the `whole` test before looking it up. A path without segments
        // marks the root.
        node.whole = true;
        node.keys.clear();
        node.indexes.clear();
        node.each = PathTrie::kNoNode;
    }
    for (PathTrie::Node& node : nodes) {
        // Keys are unique within a node, so the ids in the pairs never decide the order.
        std::sort(node.keys.begin(), node.keys.end());
        std::sort(node.indexes.begin(), node.indexes.end());
    }
    return trie;
}

}  // namespace velk
