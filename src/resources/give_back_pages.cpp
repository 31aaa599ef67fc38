// Handing the memory behind bytes that are no longer needed back to the system while the block
// that holds them stays allocated.
#include <sys/mman.h>

#include <cstdint>

#include "resources/resources.h"

namespace velk {

void give_back_pages(const char* begin, const char* end) {
    // Only whole huge pages: a partial one would be split and its other pages kept anyway.
    const uintptr_t first = round_up_to_huge_page(reinterpret_cast<uintptr_t>(begin));
    const uintptr_t last = reinterpret_cast<uintptr_t>(end) & ~(uintptr_t{kHugePageSize} - 1);
    if (last <= first) return;
    // The pages read as zeros if touched again; a failure only leaves them resident.
    madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

}  // namespace velk
