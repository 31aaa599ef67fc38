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
        char pattern[] = "/tmp/velk_groups_XXXXXX";
        if (mkdtemp(pattern) != nullptr) root_ = pattern;
        for (const auto& [path, text] : files) {
            const fs::path file = fs::path(root_) / path;
            fs::create_directories(file.parent_path());
            FILE* f = std::fopen(file.c_str(), "w");
            std::fputs(text.c_str(), f);
            std::fclose(f);
        }
    }
    ~GroupTree() { fs::remove_all(root_); }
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
        size_t memory;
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
        const std::string usage = *c.usage_file ? tree.root() + "/" + c.usage_file : "";
        EXPECT_EQ(limits.group_usage_file, usage);
    }
}

}  // namespace
}  // namespace velk
