#pragma once
// The build filter that lets a reader build only what a list of dotpaths can reach.

#include <vector>

#include "formats/build_filter.h"
#include "path/dotpath.h"
#include "project/path_trie.h"

namespace velk {

// Every place the paths of the trie can select, in full; the root path asks for the whole document.
BuildFilter filter_from_trie(const PathTrie& trie);

}  // namespace velk
