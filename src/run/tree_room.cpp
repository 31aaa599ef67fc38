#include "run/tree_room.h"

#include <thread>

#include "document/tree_memory.h"
#include "formats/json/json.h"
#include "formats/json/tree_floor.h"
#include "formats/toml/tree_floor.h"
#include "formats/yaml/tree_floor.h"
#include "resources/resources.h"

namespace velk {

namespace {

// The text is looked at only when the room left is less than this much more than the least its
// start suggests for the whole: the pass over the whole costs a fifth (JSON) to a third (YAML,
// TOML) of a full run, paid in vain by a run that fits. A document whose start suggests much less than
// it takes still fails, as it always did, while it is read: which runs are looked at never makes
// a run fail that would have succeeded.
constexpr double kCheckedRoomPerSuggestedByte = 1.25;
constexpr size_t kSampleBytes = size_t{1} << 20;

// Where the tree's blocks may still come from: the address space left, the allocator's free
// blocks, and the region the tree is carved from when the run has one.
size_t tree_room() {
    const size_t room = address_room();
    if (room == kNoLimit) return kNoLimit;
    const size_t region = tree_region_room();
    return room > kNoLimit - region ? kNoLimit : room + region;
}

// What the read holds at least by the floor: with a region the tree is carved from it, without
// one every block of it comes from the heap, with the allocator's share when that is the C
// library's.
size_t floor_bytes(const TreeFloor& floor, bool c_library_heap) {
    return c_library_heap && tree_region_room() == 0 ? floor.total_on_heap() : floor.total();
}

bool floor_counted(InputFormat format) { return format != InputFormat::ndjson; }

// The floor of a whole text; with `start`, what the start of a longer one holds so far.
TreeFloor floor_of(InputFormat format, std::string_view text, bool start) {
    // A YAML or TOML text's floor counts what its read holds at one moment, for any text and any
    // part of one.
    switch (format) {
        case InputFormat::json:
            return json_tree_floor(text, start);
        case InputFormat::yaml:
            return yaml_tree_floor(text);
        case InputFormat::toml:
            return toml_tree_floor(text);
        case InputFormat::ndjson:
            break;
    }
    return {};
}

}  // namespace

bool tree_room_worth_checking(InputFormat format, std::string_view start, size_t text_bytes,
                              bool c_library_heap) {
    if (!floor_counted(format)) return false;
    const size_t room = tree_room();
    if (room == kNoLimit) return false;
    const std::string_view sample = start.substr(0, kSampleBytes);
    if (sample.empty()) return true;
    const double per_byte = static_cast<double>(floor_bytes(floor_of(format, sample, true), c_library_heap)) /
                            static_cast<double>(sample.size());
    return static_cast<double>(room) <
           kCheckedRoomPerSuggestedByte * per_byte * static_cast<double>(text_bytes);
}

bool tree_cannot_fit(InputFormat format, std::string_view text, bool c_library_heap, bool second_thread) {
    if (!floor_counted(format)) return false;
    const size_t room = tree_room();
    if (room == kNoLimit) return false;
    // A JSON text that does not read fails the way it always does, which may come before memory
    // runs out: only a readable one is sure to end short of memory. A YAML or TOML text's floor
    // counts only what its read builds before any failure. Whether a JSON text reads matters only
    // when its floor does not fit, but is found beside the count where a second thread may run:
    // on the 4 GB big.json the count took about 2.7 s and that check 1.1 s.
    bool reads = false;
    bool checked = false;
    std::thread checker;
    const bool beside =
        format == InputFormat::json && second_thread && try_start_thread(checker, [text, &reads, &checked] {
            try {
                reads = is_json(text);
                checked = true;
            } catch (...) {
                // Out of memory on that thread: checked again on this one.
            }
        });
    bool fits = false;
    try {
        fits = floor_bytes(floor_of(format, text, false), c_library_heap) <= room;
    } catch (...) {
        // The count itself ran out of memory, which the run reports as it always did.
        if (beside) checker.join();
        throw;
    }
    if (beside) checker.join();
    if (fits) return false;
    if (format != InputFormat::json) return true;
    return checked ? reads : is_json(text);
}

}  // namespace velk
