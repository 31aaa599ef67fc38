#include "run/tree_room.h"

#include "document/tree_memory.h"
#include "formats/json/json.h"
#include "formats/json/tree_floor.h"
#include "resources/resources.h"

namespace velk {

namespace {

// The text is looked at only when the room left is less than this many times the tree its start
// suggests for the whole (the pass over the whole costs a fifth of a full run). A document whose
// start suggests much less than it takes still fails, as it always did, while it is read: which
// runs are looked at never makes a run fail that would have succeeded.
constexpr size_t kCheckedRoomPerSuggestedByte = 2;
constexpr size_t kSampleBytes = size_t{1} << 20;

// Where the tree's blocks may still come from: the address space left, the allocator's free
// blocks, and the region the tree is carved from when the run has one.
size_t tree_room() {
    const size_t room = address_room();
    if (room == kNoLimit) return kNoLimit;
    const size_t region = tree_region_room();
    return room > kNoLimit - region ? kNoLimit : room + region;
}

}  // namespace

bool tree_room_worth_checking(std::string_view start, size_t text_bytes) {
    const size_t room = tree_room();
    if (room == kNoLimit) return false;
    const std::string_view sample = start.substr(0, kSampleBytes);
    if (sample.empty()) return true;
    const double per_byte = static_cast<double>(json_tree_floor(sample, true).total()) / static_cast<double>(sample.size());
    return static_cast<double>(room) < kCheckedRoomPerSuggestedByte * per_byte * static_cast<double>(text_bytes);
}

bool json_tree_cannot_fit(std::string_view text) {
    const size_t room = tree_room();
    if (room == kNoLimit || json_tree_floor(text).total() <= room) return false;
    // A text that does not read fails the way it always does, which may come before memory runs
    // out: only a readable one is sure to end short of memory.
    return is_json(text);
}

}  // namespace velk
