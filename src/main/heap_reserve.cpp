#include "main/heap_reserve.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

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
constexpr size_t kLargestReservation = size_t{8} << 30;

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

void reserve_heap_for_input(size_t input_bytes) {
#if defined(__linux__) && defined(__GLIBC__)
    static bool reserved = false;
    if (reserved || input_bytes < kSmallestReservedInput) return;
    reserved = true;
    // Every block comes from the one heap, which grows in large steps and is never given back
    // while the process runs; freed memory is reused instead of faulted in afresh.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, INT32_MAX);
    mallopt(M_TOP_PAD, 64 << 20);
    const size_t size = std::min(input_bytes * kReservePerInputByte, kLargestReservation);
    void* block = std::malloc(size);
    if (block == nullptr) return;
    // Freeing the block leaves its pages at the top of the heap, marked for huge pages, where
    // the following allocations are carved from.
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + size) & ~(page - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    std::free(block);
#else
    (void)input_bytes;
#endif
}

}  // namespace

void reserve_memory_for_input(size_t input_bytes) {
    reserve_heap_for_input(input_bytes);
    reserve_tree_region_for_input(input_bytes);
}

}  // namespace velk
