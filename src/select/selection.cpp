/*
 * Folds a list of dotpaths into one tree of nodes and finds the child a key or an index leads to.
 * Building appends children in the order the paths bring them and sorts each node's lists at the
 * very end; the binary searches in the lookups rely on that order. Children are named by their
 * position in the node vector, so sorting a node's lists leaves every link valid.
 */
#include "select/selection.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string_view>

namespace velk {

const Selection::Node* Selection::index_child(const Node& node, uint64_t index) const {
    auto it = std::lower_bound(node.indexes.begin(), node.indexes.end(), index,
                               [](const auto& entry, uint64_t i) { return entry.first < i; });
    // The search stops at the first entry not below `index`, which may be a larger one: with 2 and
    // 5 listed, 3 lands on 5 and must give null.
    if (it == node.indexes.end() || it->first != index) return nullptr;
    return &nodes_[it->second];
}

Selection::NodeId Selection::key_child_among(const Node& node, std::string_view key) const {
    // A few keys are compared one by one: most differ in length, which costs no byte comparison.
    constexpr size_t kScannedKeys = 8;
    if (node.keys.size() <= kScannedKeys) {
        for (const auto& [name, child] : node.keys) {
            if (name.size() == key.size() && std::memcmp(name.data(), key.data(), key.size()) == 0)
                return child;
        }
        return kNoNode;
    }
    // Views compare by unsigned bytes, as the strings did when they were sorted.
    auto it = std::lower_bound(
        node.keys.begin(), node.keys.end(), key,
        [](const auto& entry, std::string_view k) { return std::string_view(entry.first) < k; });
    if (it == node.keys.end() || it->first != key) return kNoNode;
    return it->second;
}

// Keys a, b and then a, c give root 0, a = 1, b = 2, c = 3: the second path finds node 1 again and
// adds only c.
Selection build_selection(const std::vector<Dotpath>& paths) {
    using NodeId = Selection::NodeId;
    Selection selection;
    std::vector<Selection::Node>& nodes = selection.nodes_;
    nodes.emplace_back();
    // Children are appended unsorted while paths are added and found again through these maps,
    // so adding n paths costs n log n, not the n squared of inserting into sorted vectors.
    std::map<std::pair<NodeId, std::string_view>, NodeId> key_children;
    std::map<std::pair<NodeId, uint64_t>, NodeId> index_children;
    // Growing the vector may move every node, so the loop below indexes `nodes[at]` afresh after
    // each call and holds no reference across one.
    auto new_node = [&nodes] {
        nodes.emplace_back();
        return static_cast<NodeId>(nodes.size() - 1);
    };

    for (const Dotpath& path : paths) {
        NodeId at = 0;
        bool covered = false;
        for (const PathSegment& segment : path.segments) {
            // An earlier, shorter path already selects all of this place, so the remaining steps
            // add nothing.
            if (nodes[at].whole) {
                covered = true;
                break;
            }
            NodeId next = Selection::kNoNode;
            switch (segment.type) {
                case PathSegment::Type::Key: {
                    // The map's key views text owned by `paths`, which stays put while nodes move.
                    auto [it, added] = key_children.try_emplace({at, segment.key}, Selection::kNoNode);
                    if (added) {
                        it->second = new_node();
                        nodes[at].keys.emplace_back(segment.key, it->second);
                    }
                    next = it->second;
                    break;
                }
                case PathSegment::Type::Index: {
                    auto [it, added] = index_children.try_emplace({at, segment.index}, Selection::kNoNode);
                    if (added) {
                        it->second = new_node();
                        nodes[at].indexes.emplace_back(segment.index, it->second);
                    }
                    next = it->second;
                    break;
                }
                case PathSegment::Type::Each:
                    if (nodes[at].each == Selection::kNoNode) {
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
        Selection::Node& node = nodes[at];
        // The maps still list the dropped children, but later paths stop at a whole node before
        // looking there.
        node.whole = true;
        node.keys.clear();
        node.indexes.clear();
        node.each = Selection::kNoNode;
    }
    for (Selection::Node& node : nodes) {
        std::sort(node.keys.begin(), node.keys.end());
        std::sort(node.indexes.begin(), node.indexes.end());
    }
    return selection;
}

}  // namespace velk
