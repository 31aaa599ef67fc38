// Reads the limits the process runs under: resource limits, the control group's memory limit and
// CPU quota (version 2 and version 1 layouts), the affinity mask and the physical memory.
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "resources/resources.h"

namespace velk {

namespace {

size_t soft_limit(int resource) {
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kNoLimit;
    return static_cast<size_t>(limit.rlim_cur);
}

// The start of a small file (the files read here hold a line or a few), empty when it cannot be
// read. Plain reads: the statically linked stream library would cost every run its start-up.
std::string file_text(const std::string& path) {
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof(buffer));
    close(fd);
    if (n > 0) text.assign(buffer, static_cast<size_t>(n));
    return text;
}

std::string first_line(const std::string& path) {
    std::string text = file_text(path);
    const size_t end = text.find('\n');
    if (end != std::string::npos) text.resize(end);
    return text;
}

// A decimal number, or absent for "max", "-1" or anything else.
std::optional<uint64_t> number_in(std::string_view text) {
    if (text.empty() || text.size() > 19) return std::nullopt;
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value;
}

// The words of a line, split at spaces.
std::vector<std::string_view> words_of(std::string_view line) {
    std::vector<std::string_view> words;
    size_t at = 0;
    while (at < line.size()) {
        const size_t end = std::min(line.find(' ', at), line.size());
        if (end > at) words.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

// Where this process sits in each hierarchy: the version 2 path (controller list empty) and the
// version 1 path of each controller, from the text of /proc/self/cgroup.
struct GroupPaths {
    std::optional<std::string> unified;
    std::optional<std::string> memory;
    std::optional<std::string> cpu;
};

GroupPaths group_paths(std::string_view text) {
    GroupPaths paths;
    std::string_view rest = text;
    while (!rest.empty()) {
        const size_t end = std::min(rest.find('\n'), rest.size());
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        // "<id>:<controller>,<controller>:<path>"
        const size_t first = line.find(':');
        const size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos) continue;
        std::string_view controllers = line.substr(first + 1, second - first - 1);
        const std::string path(line.substr(second + 1));
        if (controllers.empty()) paths.unified = path;
        while (!controllers.empty()) {
            const size_t comma = std::min(controllers.find(','), controllers.size());
            const std::string_view name = controllers.substr(0, comma);
            if (name == "memory") paths.memory = path;
            if (name == "cpu") paths.cpu = path;
            controllers.remove_prefix(std::min(comma + 1, controllers.size()));
        }
    }
    return paths;
}

// The folders from the group's own up to the hierarchy's root. Inside a container the group's
// path may name folders the container does not see; those are skipped.
std::vector<std::string> folders_up(const std::string& mount, const std::string& path) {
    std::vector<std::string> folders;
    std::string at = path;
    for (;;) {
        folders.push_back(mount + (at == "/" ? "" : at));
        if (at.empty() || at == "/") break;
        const size_t slash = at.rfind('/');
        at = slash == 0 || slash == std::string::npos ? "/" : at.substr(0, slash);
    }
    return folders;
}

// The smallest value of `file` along the way up, and the folder that holds it; the limit of a
// group bounds those below it.
struct Smallest {
    size_t value = kNoLimit;
    std::string folder;
};

Smallest smallest_up(const std::string& mount, const std::string& path, const std::string& file) {
    Smallest smallest;
    for (const std::string& folder : folders_up(mount, path)) {
        const std::optional<uint64_t> value = number_in(first_line(folder + "/" + file));
        if (value && *value < smallest.value) smallest = {static_cast<size_t>(*value), folder};
    }
    return smallest;
}

// The control group's memory limit, and the file that tells what the group holds now.
void read_group_memory(const GroupPaths& paths, const std::string& root, ProcessLimits& limits) {
    if (paths.unified) {
        const Smallest v2 = smallest_up(root, *paths.unified, "memory.max");
        if (v2.value < limits.group_memory) {
            limits.group_memory = v2.value;
            limits.group_usage_file = v2.folder + "/memory.current";
            limits.group_stat_file = v2.folder + "/memory.stat";
        }
    }
    if (paths.memory) {
        // Version 1 writes a value near the largest page-aligned 64-bit number for "no limit".
        const Smallest v1 = smallest_up(root + "/memory", *paths.memory, "memory.limit_in_bytes");
        if (v1.value < (size_t{1} << 62) && v1.value < limits.group_memory) {
            limits.group_memory = v1.value;
            limits.group_usage_file = v1.folder + "/memory.usage_in_bytes";
            limits.group_stat_file = v1.folder + "/memory.stat";
        }
    }
}

unsigned cpus_of_quota(uint64_t quota, uint64_t period) {
    if (period == 0) return UINT32_MAX;
    const uint64_t cpus = std::max<uint64_t>(1, (quota + period - 1) / period);
    return static_cast<unsigned>(std::min<uint64_t>(cpus, UINT32_MAX));
}

unsigned group_cpu_quota(const GroupPaths& paths, const std::string& root) {
    unsigned cpus = UINT32_MAX;
    if (paths.unified) {
        for (const std::string& folder : folders_up(root, *paths.unified)) {
            // "max 100000" or "<quota> <period>".
            const std::string line = first_line(folder + "/cpu.max");
            const std::vector<std::string_view> words = words_of(line);
            if (words.size() != 2) continue;
            const std::optional<uint64_t> q = number_in(words[0]);
            const std::optional<uint64_t> p = number_in(words[1]);
            if (q && p) cpus = std::min(cpus, cpus_of_quota(*q, *p));
        }
    }
    if (paths.cpu) {
        for (const std::string& mount : {root + "/cpu", root + "/cpu,cpuacct"}) {
            for (const std::string& folder : folders_up(mount, *paths.cpu)) {
                const std::optional<uint64_t> q = number_in(first_line(folder + "/cpu.cfs_quota_us"));
                const std::optional<uint64_t> p = number_in(first_line(folder + "/cpu.cfs_period_us"));
                if (q && p) cpus = std::min(cpus, cpus_of_quota(*q, *p));
            }
        }
    }
    return cpus;
}

unsigned affinity_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0) {
        const long online = sysconf(_SC_NPROCESSORS_ONLN);
        return online > 0 ? static_cast<unsigned>(online) : 1;
    }
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

size_t physical_memory() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page_size <= 0) return kNoLimit;
    return static_cast<size_t>(pages) * static_cast<size_t>(page_size);
}

ProcessLimits read_limits() {
    ProcessLimits limits;
    limits.address_space = soft_limit(RLIMIT_AS);
    limits.data = soft_limit(RLIMIT_DATA);
    limits.process_slots = soft_limit(RLIMIT_NPROC);
    // The system lets a privileged user start processes past the slot limit.
    limits.slots_enforced = geteuid() != 0;
    read_group_limits(file_text("/proc/self/cgroup"), "/sys/fs/cgroup", limits);
    limits.affinity_cpus = affinity_cpus();
    limits.physical_memory = physical_memory();
    return limits;
}

}  // namespace

void read_group_limits(std::string_view proc_cgroup, const std::string& root, ProcessLimits& limits) {
    const GroupPaths paths = group_paths(proc_cgroup);
    read_group_memory(paths, root, limits);
    limits.quota_cpus = group_cpu_quota(paths, root);
}

namespace {

// The file cache of a group's memory.stat that the system can take back at once: clean, and
// mapped by no process. Version 1 tells it with the groups below as "total_" lines (its plain
// ones count the group's own pages only); version 2 counts them in its plain lines already.
uint64_t clean_file_cache(const std::string& stat_text) {
    constexpr std::string_view kKeys[] = {"active_file", "inactive_file", "dirty",          "writeback",
                                          "mapped_file", "file_dirty",    "file_writeback", "file_mapped"};
    constexpr size_t kKinds = std::size(kKeys);
    uint64_t own[kKinds] = {};
    uint64_t total[kKinds] = {};
    bool has_total = false;
    std::string_view rest = stat_text;
    while (!rest.empty()) {
        const size_t end = std::min(rest.find('\n'), rest.size());
        const std::vector<std::string_view> words = words_of(rest.substr(0, end));
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (words.size() != 2) continue;
        std::string_view key = words[0];
        const bool is_total = key.substr(0, 6) == "total_";
        if (is_total) key.remove_prefix(6);
        for (size_t k = 0; k < kKinds; ++k) {
            if (key != kKeys[k]) continue;
            (is_total ? total : own)[k] = number_in(words[1]).value_or(0);
            has_total = has_total || is_total;
        }
    }
    const uint64_t* v = has_total ? total : own;
    const uint64_t cache = v[0] + v[1];
    const uint64_t held = v[2] + v[3] + v[4] + v[5] + v[6] + v[7];
    return cache - std::min(cache, held);
}

}  // namespace

size_t group_memory_in_use(const ProcessLimits& limits) {
    if (limits.group_usage_file.empty()) return 0;
    const uint64_t usage = number_in(first_line(limits.group_usage_file)).value_or(0);
    // A group that has read files holds their cache up to its limit, which the system gives back
    // as soon as the group needs the memory: what it can give back at once is not counted.
    const uint64_t cache =
        limits.group_stat_file.empty() ? 0 : clean_file_cache(file_text(limits.group_stat_file));
    return static_cast<size_t>(usage - std::min(usage, cache));
}

size_t group_memory_in_use() { return group_memory_in_use(process_limits()); }

const ProcessLimits& process_limits() {
    static const ProcessLimits limits = read_limits();
    return limits;
}

}  // namespace velk
