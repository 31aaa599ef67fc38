#include "main/heap_reserve.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "document/huge_pages.h"
#include "document/tree_memory.h"

#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace velk {

namespace {

constexpr size_t kSmallestReservedInput = size_t{8} << 20;
// Room for a full build of the input; only what is touched becomes resident.
constexpr size_t kReservePerInputByte = 6;
// Room for an output as large as the input, and the parts written on the second thread.
constexpr size_t kReservePerLinesByte = 2;
constexpr size_t kLargestReservation = size_t{8} << 30;

// Where the reserved heap starts and ends, once reserved.
uintptr_t reserved_begin = 0;
uintptr_t reserved_end = 0;
// The block that moves the reserved heap's start to a huge page boundary, held to the end. Volatile,
// so that the store stays and the block is known to be held, not lost.
void* volatile heap_filler = nullptr;

constexpr size_t kSmallestRegionInput = size_t{1} << 20;
// Typical documents take 1.1 (JSON) to 1.8 (YAML) bytes of tree per input byte; runs of tiny
// scalars take more, and what does not fit comes from the heap. The region is address space, so
// it is kept within a few times the input for processes run under an address-space limit.
constexpr size_t kRegionPerInputByte = 4;
constexpr size_t kLargestRegion = size_t{32} << 30;

void reserve_tree_region_for_input(size_t input_bytes) {
    if (input_bytes < kSmallestRegionInput) return;
    const size_t limit = kLargestRegion / kRegionPerInputByte;
    reserve_tree_region(input_bytes > limit ? kLargestRegion : input_bytes * kRegionPerInputByte);
}

void reserve_heap(size_t input_bytes, size_t bytes_per_input_byte) {
#if defined(__linux__) && defined(__GLIBC__)
    static bool reserved = false;
    if (reserved || input_bytes < kSmallestReservedInput) return;
    reserved = true;
    // Every block comes from the one heap, which grows in large steps and is never given back
    // while the process runs; freed memory is reused instead of faulted in afresh.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, INT32_MAX);
    mallopt(M_TOP_PAD, 64 << 20);
    // No fast bins: a large request after many small blocks were freed (a reader's tables given
    // up for the document's objects) would have the allocator consolidate them all first.
    mallopt(M_MXFAST, 0);
    const size_t size = std::min(input_bytes * bytes_per_input_byte, kLargestReservation);
    void* block = std::malloc(size);
    if (block == nullptr) return;
    // The first blocks carved from the heap would be faulted in page by page up to the first huge
    // page boundary (see huge_pages.h). A filler that is never freed moves the start there (with
    // its header, its chunk takes exactly `filler` bytes).
    const auto start = reinterpret_cast<uintptr_t>(block);
    const uintptr_t filler = round_up_to_huge_page(start) - start;
    if (filler >= 64) {
        std::free(block);
        void* filler_block = std::malloc(filler - 16);
        if (filler_block == nullptr) return;
        heap_filler = filler_block;
        block = std::malloc(size);
        if (block == nullptr) return;
    }
    // Freeing the block leaves its pages at the top of the heap, marked for huge pages, where
    // the following allocations are carved from.
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + size) & ~(page - 1);
    if (end > begin) {
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
        reserved_begin = begin;
        reserved_end = end;
    }
    std::free(block);
#else
    (void)input_bytes;
    (void)bytes_per_input_byte;
#endif
}

}  // namespace

void reserve_memory_for_input(size_t input_bytes) {
    reserve_heap(input_bytes, kReservePerInputByte);
    reserve_tree_region_for_input(input_bytes);
}

void reserve_memory_for_lines(size_t input_bytes) { reserve_heap(input_bytes, kReservePerLinesByte); }

void fault_in_reserved_heap(size_t bytes) {
#if defined(__linux__) && defined(__GLIBC__) && defined(MADV_POPULATE_WRITE)
    if (reserved_end == reserved_begin) return;
    const uintptr_t begin = reserved_begin;
    const uintptr_t end = begin + std::min(bytes, static_cast<size_t>(reserved_end - begin));
    try {
        // Huge page by huge page, in the order the allocator hands the heap out. The thread
        // touches nothing but the kernel's page tables, so it may still run when the process ends.
        std::thread([begin, end] {
            constexpr uintptr_t kStep = kHugePageSize;
            for (uintptr_t at = begin; at < end; at += kStep) {
                const size_t length = static_cast<size_t>(std::min(kStep, end - at));
                if (madvise(reinterpret_cast<void*>(at), length, MADV_POPULATE_WRITE) != 0) return;
            }
        }).detach();
    } catch (const std::system_error&) {
        // No second thread: the pages are faulted in as they are used.
    }
#else
    (void)bytes;
#endif
}

}  // namespace velk
