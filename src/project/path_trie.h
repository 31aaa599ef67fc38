#pragma once
// All dotpaths of a run folded into one tree of steps: what every place of a document needs to
// have selected below it. The projection builds its slice in one walk along this tree, and the
// readers get their build filter from it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "path/dotpath.h"

namespace velk {

struct PathTrieKey;
struct PathTrieIndex;

struct PathTrie {
    // Everything below this place is selected; no children then.
    bool whole = false;
    // Members to descend into, sorted by key bytes, unique.
    std::vector<PathTrieKey> keys;
    // Elements to descend into, ascending, unique. Each already includes what `each` asks for.
    std::vector<PathTrieIndex> indexes;
    // What to select in every element of an array.
    std::unique_ptr<PathTrie> each;
};

struct PathTrieKey {
    std::string key;
    PathTrie node;
};

struct PathTrieIndex {
    uint64_t index;
    PathTrie node;
};

// The union of everything the paths can select; the root path makes the root whole.
PathTrie build_path_trie(const std::vector<Dotpath>& paths);

}  // namespace velk
