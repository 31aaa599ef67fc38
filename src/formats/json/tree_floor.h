#pragma once
// The least memory the reader of a JSON text holds once the text is read whole with every place
// selected, its tree and the buffers it was built in, found by one pass over the text that builds
// nothing. A run can tell from it, before
// reading, that the tree cannot fit beside the input in the memory left.

#include <cstddef>
#include <string_view>

#include "document/floor_count.h"

namespace velk {

/// What the read of a JSON text holds at least when its tree is whole.
using JsonTreeFloor = TreeFloor;

/// The floor of `text` when it is one valid JSON text. For text that is not JSON the figures mean
/// nothing (both 0 when its brackets do not match). With `prefix`, `text` is the start of one,
/// and the figures are what that start holds so far: a guide to the whole, not a floor of it.
JsonTreeFloor json_tree_floor(std::string_view text, bool prefix = false);

}  // namespace velk
