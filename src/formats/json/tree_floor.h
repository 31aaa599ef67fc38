#pragma once
// The least memory the document tree of a JSON text takes once it is read whole with every place
// selected, found by one pass over the text that builds nothing. A run can tell from it, before
// reading, that the tree cannot fit beside the input in the memory left.

#include <cstddef>
#include <string_view>

namespace velk {

/// Bytes of tree blocks (array elements, object members, strings longer than a value holds
/// inline) the tree of `text` holds at least, when `text` is one valid JSON text: members that a
/// later member of the same key may replace are not counted, nor is any slack of the blocks.
/// For text that is not JSON the figure means nothing (0 when its brackets do not match).
size_t json_tree_floor(std::string_view text);

}  // namespace velk
