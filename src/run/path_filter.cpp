#include "run/path_filter.h"

#include <algorithm>

namespace velk {

namespace {

// The entry for `key` in a sorted entry list, inserted empty when missing.
template <class Key, class Lookup>
BuildFilter& entry_for(std::vector<std::pair<Key, BuildFilter>>& entries, const Lookup& key) {
    auto it = std::lower_bound(entries.begin(), entries.end(), key,
                               [](const auto& entry, const Lookup& k) { return entry.first < k; });
    if (it == entries.end() || it->first != key) it = entries.emplace(it, Key(key), BuildFilter{});
    return it->second;
}

void make_whole(BuildFilter& filter) {
    filter.whole = true;
    filter.keys.clear();
    filter.indexes.clear();
    filter.each.reset();
}

// Adds everything `from` asks for to `into`.
void merge_into(BuildFilter& into, const BuildFilter& from) {
    if (into.whole) return;
    if (from.whole) {
        make_whole(into);
        return;
    }
    for (const auto& [key, child] : from.keys) merge_into(entry_for(into.keys, key), child);
    for (const auto& [index, child] : from.indexes) merge_into(entry_for(into.indexes, index), child);
    if (from.each) {
        if (!into.each) into.each = std::make_unique<BuildFilter>();
        merge_into(*into.each, *from.each);
    }
}

void add_path(BuildFilter& root, const Dotpath& path) {
    BuildFilter* node = &root;
    for (const PathSegment& segment : path.segments) {
        if (node->whole) return;
        switch (segment.type) {
            case PathSegment::Type::Key: node = &entry_for(node->keys, segment.key); break;
            case PathSegment::Type::Index: node = &entry_for(node->indexes, segment.index); break;
            case PathSegment::Type::Each:
                if (!node->each) node->each = std::make_unique<BuildFilter>();
                node = node->each.get();
                break;
        }
    }
    make_whole(*node);
}

// Folds each `each` into every explicit index beside it, as readers expect.
void spread_each(BuildFilter& filter) {
    if (filter.whole) return;
    for (auto& entry : filter.keys) spread_each(entry.second);
    if (filter.each) {
        spread_each(*filter.each);
        for (auto& entry : filter.indexes) merge_into(entry.second, *filter.each);
    }
    for (auto& entry : filter.indexes) spread_each(entry.second);
}

}  // namespace

BuildFilter filter_for_paths(const std::vector<Dotpath>& paths) {
    BuildFilter root;
    for (const Dotpath& path : paths) add_path(root, path);
    spread_each(root);
    return root;
}

}  // namespace velk
