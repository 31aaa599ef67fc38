#include "resources/memory_budget.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <limits>

#include "resources/resources.h"

#if defined(__linux__)
#include <unistd.h>
#endif

namespace velk {

namespace {

constexpr uint64_t kUnknown = std::numeric_limits<uint64_t>::max();

std::atomic<uint64_t> budget_limit{kUnknown};

#if defined(__linux__)
uint64_t page_size() {
    const long page = sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<uint64_t>(page) : 4096;
}

// What the system can still hand out without swapping or ending other processes, else
// physical memory.
uint64_t available_memory() {
    if (std::FILE* meminfo = std::fopen("/proc/meminfo", "r")) {
        char line[128];
        unsigned long long kib = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, meminfo) != nullptr) {
            found = std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1;
        }
        std::fclose(meminfo);
        if (found) return static_cast<uint64_t>(kib) * 1024;
    }
    const long pages = sysconf(_SC_PHYS_PAGES);
    return pages > 0 ? static_cast<uint64_t>(pages) * page_size() : kUnknown;
}

#endif

}  // namespace

void limit_run_memory_budget(uint64_t bytes) { budget_limit.store(bytes, std::memory_order_relaxed); }

uint64_t run_memory_budget() {
    uint64_t budget = std::min<uint64_t>(budget_limit.load(std::memory_order_relaxed), memory_budget());
#if defined(__linux__)
    // The limits leave room, but what other processes hold is not there to be had either.
    budget = std::min(budget, available_memory());
#endif
    return budget;
}

}  // namespace velk
