#pragma once
// The least memory the reader of a TOML text holds at its fullest with every place selected,
// found by one pass that follows the reader's grammar and table rules but keeps only the keys of
// the tables still open, never a value. A run can tell from it, before reading, that the read
// cannot fit beside the input in the memory left.

#include <string_view>

#include "document/floor_count.h"

namespace velk {

/// What the read of `text` holds at least, at one moment, with every place kept.
///
/// The reader keeps everything it has read until the text ends: the members of every table, in
/// vectors of its own, the values, the elements of each array of tables. The pass counts those
/// as far as the reader gets: to the end of the text, or to the place where the reader fails,
/// having held what it read before. So the figure is a floor of what the read holds for any
/// text; 0 when even the pass cannot get memory.
TreeFloor toml_tree_floor(std::string_view text);

}  // namespace velk
