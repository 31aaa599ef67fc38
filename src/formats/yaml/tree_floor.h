#pragma once
// The least memory the reader of a YAML text holds at its fullest with every place selected: the
// tree and the buffers it was built in, counted over the block scanner's events without building
// anything. A run can tell from it, before reading, that the read cannot fit beside the input in
// the memory left.

#include <string_view>

#include "document/floor_count.h"

namespace velk {

/// What the read of `text` holds at least, at one moment, with every place kept.
///
/// The reader builds first from the block scanner's events, and the pass counts those same
/// events. Where the text leaves the scanner's style (anchors, aliases, tags, flow mappings,
/// further documents, multi-line plain scalars, ...) the reader drops what it built and reads the
/// text afresh through libyaml; the pass counts only what was built up to there, which the reader
/// held just before. Where the conversion would fail (an integer out of range, nesting too deep)
/// it counts what was built before that failure. Either way the figure is a floor of what the
/// read holds, for any text; 0 when even the pass cannot get memory.
TreeFloor yaml_tree_floor(std::string_view text);

}  // namespace velk
