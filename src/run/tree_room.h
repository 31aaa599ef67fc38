#pragma once
// Telling before the read that a document cannot fit. Read whole with every place kept, the
// document's whole tree is built while the input and the reader's buffers are still held, so
// their least size (see json_tree_floor, yaml_tree_floor, toml_tree_floor) must fit in the room the
// address-space limit leaves beside the input. When it cannot, the read would only run out of memory after
// most of its work.

#include <cstddef>
#include <string_view>

#include "formats/format.h"

namespace velk {

/// Whether the address space has so little room for a text of `text_bytes` in `format` that
/// starts with `start` that looking at the whole text pays; false whenever that limit is not set,
/// and for a format whose least need is not counted.
/// `c_library_heap`: blocks are known to come from the C library's allocator, not from one a
/// host program put in its place, so its share of each block counts.
bool tree_room_worth_checking(InputFormat format, std::string_view start, size_t text_bytes,
                              bool c_library_heap);

/// Whether `text` in `format`, held in this process's memory, is a document whose read with every
/// place kept is sure to run out of memory beside it.
/// `second_thread`: the run may keep a second thread busy, which then checks that a JSON text reads
/// while the first counts its floor.
bool tree_cannot_fit(InputFormat format, std::string_view text, bool c_library_heap, bool second_thread);

}  // namespace velk
