#pragma once
// The least memory the reader of a JSON text holds once the text is read whole with every place
// selected, its tree and the buffers it was built in, found by one pass over the text that builds
// nothing. A run can tell from it, before
// reading, that the tree cannot fit beside the input in the memory left.

#include <cstddef>
#include <string_view>

namespace velk {

/// What the read of a JSON text holds at least when its tree is whole.
struct JsonTreeFloor {
    // Tree blocks: array elements, object members, strings longer than a value holds inline.
    // Members that a later member of the same key may replace are not counted, nor any slack.
    size_t tree = 0;
    // The same blocks as the C library's allocator takes them from the heap, each with its
    // header and rounding: what the tree takes when none of it is carved from a region.
    size_t tree_on_heap = 0;
    // The buffers children are collected in, one per nesting level for arrays and one for
    // objects, each as large as the most children it collected at once, repeated keys included.
    size_t buffers = 0;

    // The least the read holds, with the tree carved from a region or from the heap.
    size_t total() const { return tree + buffers; }
    size_t total_on_heap() const { return tree_on_heap + buffers; }
};

/// The floor of `text` when it is one valid JSON text. For text that is not JSON the figures mean
/// nothing (both 0 when its brackets do not match). With `prefix`, `text` is the start of one,
/// and the figures are what that start holds so far: a guide to the whole, not a floor of it.
JsonTreeFloor json_tree_floor(std::string_view text, bool prefix = false);

}  // namespace velk
