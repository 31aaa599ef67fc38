/*
 * Checks how memory and processor limits are gathered from control-group files, and how the memory
 * in use is worked out from the usage and stat files. Each table row is written to a real
 * temporary folder by GroupTree, whose root is then handed to the code under test in place of the
 * system's own tree. The tree has to live until the call returns, because its destructor deletes
 * the folder.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "resources/resources.h"

namespace velk {
namespace {

namespace fs = std::filesystem;

// A control-group tree in a folder of its own: each file is a path below the root and its text.
class GroupTree {
public:
    explicit GroupTree(const std::vector<std::pair<std::string, std::string>>& files) {
        // mkdtemp overwrites the six X in place, so the pattern must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/velk_groups_XXXXXX";
        if (mkdtemp(pattern) != nullptr) root_ = pattern;
        for (const auto& [path, text] : files) {
            const fs::path file = fs::path(root_) / path;
            // fopen creates no folders, so box/job must exist before box/job/cpu.max can be
            // written; making parents per file lets a row list its paths in any order.
            fs::create_directories(file.parent_path());
            FILE* f = std::fopen(file.c_str(), "w");
            std::fputs(text.c_str(), f);
            std::fclose(f);
        }
    }
    ~GroupTree() { fs::remove_all(root_); }
    // A copy would share the folder, and whichever was destroyed first would delete it under the
    // other.
    GroupTree(const GroupTree&) = delete;
    GroupTree& operator=(const GroupTree&) = delete;
    const std::string& root() const { return root_; }

private:
    std::string root_;
};

TEST(ProcessLimits, ControlGroupMemoryAndCpuQuota) {
    constexpr size_t kGiB = size_t{1} << 30;
    struct Case {
        const char* name;
        const char* proc_cgroup;
        std::vector<std::pair<std::string, std::string>> files;
        // The smallest limit from the group up to the root: 4294967296 on box and 536870912 on
        // box/job give kGiB / 2. It is kNoLimit when none of them sets one.
        size_t memory;
        // The quota divided by its period, rounded up: 150000 / 100000 gives 2 and 50000 / 100000
        // gives 1. UINT32_MAX stands for no quota.
        unsigned cpus;
        const char* usage_file;  // below the root; empty for none
    };
    const std::vector<Case> cases = {
        {"version 2, limits set on the way up",
         "0::/box/job\n",
         {{"box/memory.max", "1073741824\n"},
          {"box/job/memory.max", "max\n"},
          {"box/job/cpu.max", "150000 100000\n"},
          {"box/cpu.max", "max 100000\n"}},
         kGiB,
         2,
         "box/memory.current"},
        {"version 2, the group's own limit is the smaller",
         "0::/box/job\n",
         {{"box/memory.max", "4294967296\n"},
          {"box/job/memory.max", "536870912\n"},
          {"box/job/cpu.max", "50000 100000\n"}},
         kGiB / 2,
         1,
         "box/job/memory.current"},
        {"version 2, no limits",
         "0::/\n",
         {{"memory.max", "max\n"}, {"cpu.max", "max 100000\n"}},
         kNoLimit,
         UINT32_MAX,
         ""},
        {"version 1, memory and cpu controllers",
         "12:cpu,cpuacct:/ci\n4:memory:/ci\n0::/\n",
         {{"memory/ci/memory.limit_in_bytes", "2147483648\n"},
          {"memory/memory.limit_in_bytes", "9223372036854771712\n"},
          {"cpu,cpuacct/ci/cpu.cfs_quota_us", "300000\n"},
          {"cpu,cpuacct/ci/cpu.cfs_period_us", "100000\n"}},
         2 * kGiB,
         3,
         "memory/ci/memory.usage_in_bytes"},
        {"version 1, no limit written as the largest number",
         "4:memory:/\n1:cpu:/\n",
         {{"memory/memory.limit_in_bytes", "9223372036854771712\n"},
          {"cpu/cpu.cfs_quota_us", "-1\n"},
          {"cpu/cpu.cfs_period_us", "100000\n"}},
         kNoLimit,
         UINT32_MAX,
         ""},
        {"a group the container does not see",
         "0::/elsewhere/deep\n",
         {{"memory.max", "268435456\n"}},
         kGiB / 4,
         UINT32_MAX,
         "memory.current"},
        {"unreadable files count as no limit",
         "0::/box\n",
         {{"box/memory.max", "lots\n"}, {"box/cpu.max", "1\n"}},
         kNoLimit,
         UINT32_MAX,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GroupTree tree(c.files);
        ProcessLimits limits;
        read_group_limits(c.proc_cgroup, tree.root(), limits);
        EXPECT_EQ(limits.group_memory, c.memory);
        EXPECT_EQ(limits.quota_cpus, c.cpus);
        // The usage file belongs to the group whose limit won, which in the first row is box and
        // not box/job.
        const std::string usage = *c.usage_file ? tree.root() + "/" + c.usage_file : "";
        EXPECT_EQ(limits.group_usage_file, usage);
        // The stat file is expected beside the usage file, and both stay empty when no memory
        // limit was found.
        const std::string stat = usage.empty() ? "" : fs::path(usage).parent_path().string() + "/memory.stat";
        EXPECT_EQ(limits.group_stat_file, stat);
    }
}

// What a group holds, less the file cache the system takes back at once.
TEST(ProcessLimits, GroupMemoryInUseLeavesOutCleanFileCache) {
    struct Case {
        const char* name;
        std::string usage;
        std::string stat;  // empty: no stat file
        size_t in_use;
    };
    // Cache counts as clean when it is neither mapped, dirty nor under writeback. In the first row
    // that is 30000000 + 12000000 - 1000000 - 500000 - 500000 = 40000000, which leaves 10000000 of
    // 50000000. The subtraction stops at 0 when the cache exceeds the usage.
    const std::vector<Case> cases = {
        {"version 2: clean cache left out", "50000000\n",
         "anon 8000000\nfile 42000000\nactive_file 30000000\ninactive_file 12000000\nfile_mapped 1000000\n"
         "file_dirty 500000\nfile_writeback 500000\n",
         10000000},
        // The plain lines count the group's own pages, the "total_" ones those below it too.
        {"version 1: the totals count", "60000000\n",
         "cache 100\nactive_file 100\ninactive_file 0\nmapped_file 0\ndirty 0\n"
         "total_active_file 40000000\ntotal_inactive_file 5000000\ntotal_mapped_file 2000000\n"
         "total_dirty 1000000\ntotal_writeback 0\n",
         18000000},
        {"version 1 without groups below", "60000000\n",
         "active_file 40000000\ninactive_file 5000000\nmapped_file 2000000\ndirty 1000000\n", 18000000},
        {"more cache than usage told (read at another moment)", "1000\n", "inactive_file 5000\n", 0},
        {"no stat file", "7000\n", "", 7000},
        {"a stat file that says nothing of files", "7000\n", "anon 7000\n", 7000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::string, std::string>> files = {{"memory.current", c.usage}};
        // Without a stat text the file is not written, yet limits still names its path, so that
        // row covers a file that cannot be opened.
        if (!c.stat.empty()) files.emplace_back("memory.stat", c.stat);
        const GroupTree tree(files);
        ProcessLimits limits;
        limits.group_usage_file = tree.root() + "/memory.current";
        limits.group_stat_file = tree.root() + "/memory.stat";
        EXPECT_EQ(group_memory_in_use(limits), c.in_use);
    }
}

}  // namespace
}  // namespace velk
