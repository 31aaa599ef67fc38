#include "main/heap_setup.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace velk {

void prepare_heap() {
    // Address space only: pages are backed when first touched, so a small input stays small.
    constexpr size_t kHeapReserve = size_t{256} << 20;
    constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
    mallopt(M_TOP_PAD, static_cast<int>(kHeapReserve));
    // Keep large blocks (big vectors, the output text) in the same huge-page heap; 32 MB is the
    // largest threshold the allocator accepts.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    // A block larger than what is left of the start-up heap makes it grow by the reserve now.
    void* probe = malloc(size_t{1} << 20);
    if (probe == nullptr) return;
    uintptr_t start = (reinterpret_cast<uintptr_t>(probe) + kHugePage - 1) & ~(kHugePage - 1);
    uintptr_t end = reinterpret_cast<uintptr_t>(sbrk(0)) & ~(kHugePage - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    free(probe);
}

}  // namespace velk
