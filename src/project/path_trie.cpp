#include "project/path_trie.h"

#include <algorithm>

namespace velk {

namespace {

const std::string& entry_key(const PathTrieKey& e) { return e.key; }
uint64_t entry_key(const PathTrieIndex& e) { return e.index; }

// The child for `key` in a sorted entry list, inserted empty when missing.
template <class Entry, class Key>
PathTrie& child_for(std::vector<Entry>& entries, const Key& key) {
    auto it = std::lower_bound(entries.begin(), entries.end(), key,
                               [](const Entry& e, const Key& k) { return entry_key(e) < k; });
    if (it == entries.end() || entry_key(*it) != key) it = entries.insert(it, Entry{key, PathTrie{}});
    return it->node;
}

void make_whole(PathTrie& trie) {
    trie.whole = true;
    trie.keys.clear();
    trie.indexes.clear();
    trie.each.reset();
}

// Adds everything `from` selects to `into`.
void merge_into(PathTrie& into, const PathTrie& from) {
    if (into.whole) return;
    if (from.whole) {
        make_whole(into);
        return;
    }
    for (const PathTrieKey& e : from.keys) merge_into(child_for(into.keys, e.key), e.node);
    for (const PathTrieIndex& e : from.indexes) merge_into(child_for(into.indexes, e.index), e.node);
    if (from.each) {
        if (!into.each) into.each = std::make_unique<PathTrie>();
        merge_into(*into.each, *from.each);
    }
}

void add_path(PathTrie& root, const Dotpath& path) {
    PathTrie* node = &root;
    for (const PathSegment& segment : path.segments) {
        if (node->whole) return;
        switch (segment.type) {
            case PathSegment::Type::Key:
                node = &child_for(node->keys, segment.key);
                break;
            case PathSegment::Type::Index:
                node = &child_for(node->indexes, segment.index);
                break;
            case PathSegment::Type::Each:
                if (!node->each) node->each = std::make_unique<PathTrie>();
                node = node->each.get();
                break;
        }
    }
    make_whole(*node);
}

// Folds each `each` into every explicit index beside it, so an element needs one lookup.
void spread_each(PathTrie& trie) {
    if (trie.whole) return;
    for (PathTrieKey& e : trie.keys) spread_each(e.node);
    if (trie.each) {
        spread_each(*trie.each);
        for (PathTrieIndex& e : trie.indexes) merge_into(e.node, *trie.each);
    }
    for (PathTrieIndex& e : trie.indexes) spread_each(e.node);
}

}  // namespace

PathTrie build_path_trie(const std::vector<Dotpath>& paths) {
    PathTrie root;
    for (const Dotpath& path : paths) add_path(root, path);
    spread_each(root);
    return root;
}

}  // namespace velk
