#include "document/tree_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

#include "resources/resources.h"

namespace velk {

namespace {

// Values, members and the pointers inside them need no more than this.
constexpr size_t kAlignment = 8;

// Set once before other threads start, read-only afterwards.
char* region_begin = nullptr;
char* region_end = nullptr;
// Only the thread using the region moves this.
char* region_next = nullptr;
thread_local bool region_in_use = false;

bool in_region(const void* block) {
    const auto* p = static_cast<const char*>(block);
    return p >= region_begin && p < region_end;
}

}  // namespace

void reserve_tree_region(size_t bytes, bool huge_pages) {
    if (region_begin != nullptr || bytes == 0) return;
    // The region starts on a huge page boundary (see huge_pages.h).
    void* address = mmap(nullptr, bytes + kHugePageSize, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (address == MAP_FAILED) return;
    const uintptr_t aligned = round_up_to_huge_page(reinterpret_cast<uintptr_t>(address));
    if (huge_pages) madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
    region_begin = reinterpret_cast<char*>(aligned);
    region_end = region_begin + bytes;
    region_next = region_begin;
}

void* allocate_tree_block(size_t bytes) {
    if (region_in_use) {
        const size_t rounded = (bytes + kAlignment - 1) & ~(kAlignment - 1);
        if (rounded <= static_cast<size_t>(region_end - region_next)) {
            void* block = region_next;
            region_next += rounded;
            return block;
        }
    }
    return ::operator new(bytes);
}

void release_tree_block(void* block) noexcept {
    if (in_region(block)) return;
    ::operator delete(block);
}

size_t tree_region_room() { return region_in_use ? static_cast<size_t>(region_end - region_next) : 0; }

TreeRegionUse::TreeRegionUse(bool wanted) {
    if (wanted && region_begin != nullptr && !region_in_use) {
        region_in_use = true;
        active_ = true;
    }
}

void TreeRegionUse::end() {
    if (active_) region_in_use = false;
    active_ = false;
}

}  // namespace velk
