#include "run/path_filter.h"

namespace velk {

namespace {

BuildFilter to_filter(const PathTrie& trie) {
    BuildFilter filter;
    filter.whole = trie.whole;
    filter.keys.reserve(trie.keys.size());
    for (const PathTrieKey& e : trie.keys) filter.keys.emplace_back(e.key, to_filter(e.node));
    filter.indexes.reserve(trie.indexes.size());
    for (const PathTrieIndex& e : trie.indexes) filter.indexes.emplace_back(e.index, to_filter(e.node));
    if (trie.each) filter.each = std::make_unique<BuildFilter>(to_filter(*trie.each));
    return filter;
}

}  // namespace

BuildFilter filter_from_trie(const PathTrie& trie) { return to_filter(trie); }

}  // namespace velk
