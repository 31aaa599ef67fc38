#include "run/tree_room.h"

#include "document/tree_memory.h"
#include "formats/json/json.h"
#include "formats/json/tree_floor.h"
#include "resources/resources.h"

namespace velk {

namespace {

// No JSON text takes more than this per byte: an element of an array of one-digit numbers takes
// a whole value for two bytes of text, once in the tree and once in the buffer it was collected in.
constexpr size_t kMostTreePerTextByte = 24;
constexpr size_t kMostTreeOfEmptyText = 64;

// Where the tree's blocks may still come from: the address space left, the allocator's free
// blocks, and the region the tree is carved from when the run has one.
size_t tree_room() {
    const size_t room = address_room();
    if (room == kNoLimit) return kNoLimit;
    const size_t region = tree_region_room();
    return room > kNoLimit - region ? kNoLimit : room + region;
}

}  // namespace

bool tree_room_worth_checking(size_t text_bytes) {
    const size_t room = tree_room();
    if (room == kNoLimit) return false;
    const size_t most_tree = text_bytes > (kNoLimit - kMostTreeOfEmptyText) / kMostTreePerTextByte
                                 ? kNoLimit
                                 : text_bytes * kMostTreePerTextByte + kMostTreeOfEmptyText;
    return room < most_tree;
}

bool json_tree_cannot_fit(std::string_view text) {
    const size_t room = tree_room();
    if (room == kNoLimit || json_tree_floor(text).total() <= room) return false;
    // A text that does not read fails the way it always does, which may come before memory runs
    // out: only a readable one is sure to end short of memory.
    return is_json(text);
}

}  // namespace velk
