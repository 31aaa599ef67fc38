#pragma once
// Where the blocks of strings, arrays and objects come from. Normally the heap; a process that
// leaves its trees to the operating system at exit may instead reserve one region that blocks
// are carved from in order and never given back one by one, which saves the allocator's work
// and its per-block headers.

#include <atomic>
#include <cstddef>

namespace velk {

// A block of `bytes` (more than zero) aligned for any value of the document model.
void* allocate_tree_block(size_t bytes);
// Gives a block back; blocks of the region stay where they are.
void release_tree_block(void* block) noexcept;

// Reserves address space for the region, asking for transparent huge pages when `huge_pages`;
// only touched pages become memory. Once, before any other thread starts; a failure leaves every
// block to the heap. With `fault_ahead`, a second thread keeps that many bytes past the blocks
// carved so far faulted in, so that the thread building the tree finds its pages ready instead
// of waiting while each is zeroed (where no thread can start, pages are faulted in as used).
void reserve_tree_region(size_t bytes, bool huge_pages, size_t fault_ahead = 0);

// Faults in [begin, end) a huge page at a time (`begin` on a huge page boundary), never more than
// `lead` bytes past `frontier`, waiting while it is that far ahead, until the last whole huge page
// is in: what the region's own thread runs behind the tree's growth.
void fault_in_ahead_of(char* begin, char* end, const std::atomic<char*>& frontier, size_t lead);

// The bytes of the region still free for this thread's blocks; 0 when it carves none from it.
size_t tree_region_room();

// Where the region lies: [begin, end), both null when there is none.
struct TreeRegionSpan {
    const char* begin = nullptr;
    const char* end = nullptr;
    bool holds(const void* block) const {
        const auto* p = static_cast<const char*>(block);
        return p >= begin && p < end;
    }
};
TreeRegionSpan tree_region_span();

// Gives the whole pages of the region within [begin, end) back to the system; they read as zeros
// if touched again. Only for trees left to the exit, when nothing reads a block there again.
// Returns where the next step of a growing stretch starts, as `give_back_pages` does.
const char* give_back_tree_region(const void* begin, const void* end);

// While alive, the blocks this thread asks for come from the region, as long as it has room.
class TreeRegionUse {
public:
    explicit TreeRegionUse(bool wanted);
    ~TreeRegionUse() { end(); }
    TreeRegionUse(const TreeRegionUse&) = delete;
    TreeRegionUse& operator=(const TreeRegionUse&) = delete;
    // Blocks come from the heap again from here on.
    void end();

private:
    bool active_ = false;
};

}  // namespace velk
