#include "document/tree_memory.h"

#include <sys/mman.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>
#include <thread>

#include "resources/resources.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define VELK_LEAK_CHECKED 1
#endif
#endif
#if !defined(VELK_LEAK_CHECKED) && defined(__SANITIZE_ADDRESS__)
#define VELK_LEAK_CHECKED 1
#endif
#if defined(VELK_LEAK_CHECKED)
#include <sanitizer/lsan_interface.h>
#else
#define VELK_LEAK_CHECKED 0
#endif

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
// Where `region_next` is, for the thread that faults pages in ahead of it.
std::atomic<char*> region_frontier{nullptr};

bool in_region(const void* block) { return TreeRegionSpan{region_begin, region_end}.holds(block); }

}  // namespace

void fault_in_ahead_of(char* begin, char* end, const std::atomic<char*>& frontier, size_t lead) {
#if defined(MADV_POPULATE_WRITE)
    // Whole huge pages only: a part of one at the end is faulted in as it is used.
    for (char* done = begin; end - done >= static_cast<ptrdiff_t>(kHugePageSize);) {
        char* const wanted = std::min(end, frontier.load(std::memory_order_relaxed) + lead);
        if (wanted - done < static_cast<ptrdiff_t>(kHugePageSize)) {
            // A tree grows by a huge page in about a millisecond at the most.
            const timespec pause{0, 200'000};
            nanosleep(&pause, nullptr);
            continue;
        }
        if (madvise(done, kHugePageSize, MADV_POPULATE_WRITE) != 0) return;
        done += kHugePageSize;
    }
#else
    (void)begin;
    (void)end;
    (void)frontier;
    (void)lead;
#endif
}

void reserve_tree_region(size_t bytes, bool huge_pages, size_t fault_ahead) {
    if (region_begin != nullptr || bytes == 0) return;
    // The region starts on a huge page boundary (see huge_pages.h).
    void* address = mmap(nullptr, bytes + kHugePageSize, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (address == MAP_FAILED) return;
    const uintptr_t aligned = round_up_to_huge_page(reinterpret_cast<uintptr_t>(address));
    if (huge_pages) madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
    region_begin = reinterpret_cast<char*>(aligned);
    region_end = region_begin + bytes;
#if VELK_LEAK_CHECKED
    // Blocks of the heap that only the region's blocks point to (those other threads built) are
    // kept, not lost: the leak checker is to look for pointers in the region too.
    __lsan_register_root_region(region_begin, bytes);
#endif
    region_next = region_begin;
    region_frontier.store(region_next, std::memory_order_relaxed);
    if (fault_ahead != 0) {
        std::thread thread;
        // It touches nothing but the region's page tables, and the region is never given back, so
        // it may still run when the process ends.
        const auto work = [fault_ahead] {
            fault_in_ahead_of(region_begin, region_end, region_frontier, fault_ahead);
        };
        if (try_start_thread(thread, work)) thread.detach();
    }
}

void* allocate_tree_block(size_t bytes) {
    if (region_in_use) {
        const size_t rounded = (bytes + kAlignment - 1) & ~(kAlignment - 1);
        if (rounded <= static_cast<size_t>(region_end - region_next)) {
            void* block = region_next;
            region_next += rounded;
            region_frontier.store(region_next, std::memory_order_relaxed);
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

TreeRegionSpan tree_region_span() { return {region_begin, region_end}; }

const char* give_back_tree_region(const void* begin, const void* end) {
    const auto* const from_caller = static_cast<const char*>(begin);
    if (region_begin == nullptr) return from_caller;
    // Never past the blocks carved so far: the pages after them are the next blocks'.
    const char* const from = std::max<const char*>(region_begin, from_caller);
    const char* const to =
        std::min<const char*>(region_frontier.load(std::memory_order_relaxed), static_cast<const char*>(end));
    return from < to ? give_back_pages(from, to) : from_caller;
}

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
