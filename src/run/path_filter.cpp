#include "run/path_filter.h"

namespace velk {

namespace {

// Deeper than any reader nests containers. A filter only has to cover what the paths select, so
// below this depth it asks for everything, which keeps the conversion and the filter's own
// destruction off a recursion as deep as the longest path.
constexpr int kDeepestFilter = 200;

BuildFilter to_filter(const PathTrie& trie, const PathTrie::Node& node, int depth) {
    BuildFilter filter;
    if (node.whole || depth == kDeepestFilter) {
        filter.whole = true;
        return filter;
    }
    filter.keys.reserve(node.keys.size());
    for (const auto& [key, id] : node.keys)
        filter.keys.emplace_back(key, to_filter(trie, trie.node(id), depth + 1));
    filter.indexes.reserve(node.indexes.size());
    const bool has_each = node.each != PathTrie::kNoNode;
    for (const auto& [index, id] : node.indexes) {
        // An element selected both by its index and by `[]` needs the union of the two; building
        // it whole covers that without copying one subtree into the other for every index.
        if (has_each) {
            BuildFilter whole;
            whole.whole = true;
            filter.indexes.emplace_back(index, std::move(whole));
        } else {
            filter.indexes.emplace_back(index, to_filter(trie, trie.node(id), depth + 1));
        }
    }
    if (has_each)
        filter.each = std::make_unique<BuildFilter>(to_filter(trie, trie.node(node.each), depth + 1));
    return filter;
}

}  // namespace

BuildFilter filter_from_trie(const PathTrie& trie) { return to_filter(trie, trie.root(), 0); }

}  // namespace velk
