// Puts the allocator's part of a plan in place: its settings for a process that keeps its heap to
// the end, and the heap grown ahead.
#include <cstdint>
#include <cstdlib>

#include "resources/resources.h"

#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace velk {

namespace {

// How much of the reserved heap, from its start, is left to small pages.
constexpr size_t kSmallPagedHeapStart = 2 * kHugePageSize;

// The block that moves the reserved heap's start to a huge page boundary, held to the end.
// Volatile, so that the store stays and the block is known to be held, not lost.
void* volatile heap_filler = nullptr;

#if defined(__linux__) && defined(__GLIBC__)

// Grows the heap by `size` bytes and gives them back to the allocator, which keeps them: the
// following allocations are carved from pages that are only faulted in when touched.
void reserve_heap(size_t size, bool huge_pages) {
    // Every block comes from the one heap, which grows in large steps and is never given back
    // while the process runs; freed memory is reused instead of faulted in afresh. The trim
    // threshold is a size: -1 turns into the largest one, where INT32_MAX would have a heap
    // larger than 2 GiB trimmed at the first free.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, -1);
    mallopt(M_TOP_PAD, 64 << 20);
    // No fast bins: a large request after many small blocks were freed (a reader's tables given
    // up for the document's objects) would have the allocator consolidate them all first.
    mallopt(M_MXFAST, 0);
    void* block = std::malloc(size);
    if (block == nullptr) return;
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    if (huge_pages) {
        // The blocks carved from the heap past its small-paged start would be faulted in page by
        // page up to the next huge page boundary. A filler that is never freed moves the start to
        // a boundary: its size is asked for so that, with the allocator's header in front, the
        // blocks after it start on the boundary or just past it.
        const auto start = reinterpret_cast<uintptr_t>(block);
        const uintptr_t filler = round_up_to_huge_page(start) - start;
        if (filler >= 64) {
            std::free(block);
            void* filler_block = std::malloc(filler - 2 * sizeof(size_t));
            if (filler_block == nullptr) return;
            heap_filler = filler_block;
            block = std::malloc(size);
            if (block == nullptr) return;
        }
    }
    // The heap's first pages hold the run's small and short-lived blocks (settings, a reader's
    // tables, the output's piece buffer and the allocator's headers), where a huge page would bring
    // in 2 MB for a few KB: huge pages start past them.
    const uintptr_t begin =
        ((reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1)) + kSmallPagedHeapStart;
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + size) & ~(page - 1);
    if (huge_pages && end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    std::free(block);
}

#endif

}  // namespace

void apply_memory_plan(const ResourcePlan& plan) {
    static bool applied = false;
    if (applied) return;
    applied = true;
#if defined(__linux__) && defined(__GLIBC__)
    // Threads share the one arena, so none maps an arena of its own into a scarce address space
    // (where each failed attempt would be retried at every allocation).
    if (plan.one_arena) mallopt(M_ARENA_MAX, 1);
    if (plan.heap_reserve != 0) reserve_heap(plan.heap_reserve, plan.huge_pages);
#else
    (void)plan;
#endif
}

}  // namespace velk

namespace velk {

size_t allocator_free_bytes() {
#if defined(__linux__) && defined(__GLIBC__) && __GLIBC_PREREQ(2, 33)
    const struct mallinfo2 info = mallinfo2();
    return info.fordblks;
#else
    return 0;
#endif
}

}  // namespace velk
