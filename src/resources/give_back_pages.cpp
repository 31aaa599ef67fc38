// Handing the memory behind bytes that are no longer needed back to the system while the block
// that holds them stays allocated.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "resources/resources.h"

namespace velk {

const char* give_back_pages(const char* begin, const char* end) {
    // Whole pages only. A huge page given back in part is split, and its other pages stay.
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t first = (reinterpret_cast<uintptr_t>(begin) + page - 1) & ~(page - 1);
    const uintptr_t last = reinterpret_cast<uintptr_t>(end) & ~(page - 1);
    if (last <= first)
        return begin > reinterpret_cast<const char*>(last) ? begin : reinterpret_cast<const char*>(last);
    // The pages read as zeros if touched again; a failure only leaves them resident.
    madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
    return reinterpret_cast<const char*>(last);
}

}  // namespace velk
