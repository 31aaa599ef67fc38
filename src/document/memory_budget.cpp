#include "document/memory_budget.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <limits>

#if defined(__linux__)
#include <sys/resource.h>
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

// One number read from a file; unknown when it cannot be read ("max" included).
uint64_t number_in(const char* path) {
    std::FILE* file = std::fopen(path, "r");
    if (file == nullptr) return kUnknown;
    unsigned long long value = 0;
    const bool read = std::fscanf(file, "%llu", &value) == 1;
    std::fclose(file);
    return read ? static_cast<uint64_t>(value) : kUnknown;
}

// What the memory control group's limit leaves above its use (version 2, then version 1).
uint64_t control_group_headroom() {
    const char* pairs[][2] = {
        {"/sys/fs/cgroup/memory.max", "/sys/fs/cgroup/memory.current"},
        {"/sys/fs/cgroup/memory/memory.limit_in_bytes", "/sys/fs/cgroup/memory/memory.usage_in_bytes"},
    };
    for (const auto& pair : pairs) {
        const uint64_t limit = number_in(pair[0]);
        if (limit == kUnknown) continue;
        const uint64_t used = number_in(pair[1]);
        if (used == kUnknown) return limit;
        return limit > used ? limit - used : 0;
    }
    return kUnknown;
}

// The process's mapped address space and its data segment, in bytes; zero where unknown.
struct Mapped {
    uint64_t total = 0;
    uint64_t data = 0;
};

Mapped mapped_now() {
    Mapped mapped;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return mapped;
    unsigned long long size = 0, resident = 0, shared = 0, text = 0, library = 0, data = 0;
    if (std::fscanf(statm, "%llu %llu %llu %llu %llu %llu", &size, &resident, &shared, &text, &library,
                    &data) == 6) {
        mapped.total = size * page_size();
        mapped.data = data * page_size();
    }
    std::fclose(statm);
    return mapped;
}

// What the limit on `resource` leaves above `used`; unknown without a limit.
uint64_t headroom(int resource, uint64_t used) {
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kUnknown;
    const auto allowed = static_cast<uint64_t>(limit.rlim_cur);
    return allowed > used ? allowed - used : 0;
}
#endif

}  // namespace

void limit_run_memory_budget(uint64_t bytes) { budget_limit.store(bytes, std::memory_order_relaxed); }

uint64_t run_memory_budget() {
    uint64_t budget = budget_limit.load(std::memory_order_relaxed);
#if defined(__linux__)
    budget = std::min(budget, available_memory());
    budget = std::min(budget, control_group_headroom());
    const Mapped mapped = mapped_now();
    budget = std::min(budget, headroom(RLIMIT_AS, mapped.total));
    budget = std::min(budget, headroom(RLIMIT_DATA, mapped.data));
#endif
    return budget;
}

}  // namespace velk
