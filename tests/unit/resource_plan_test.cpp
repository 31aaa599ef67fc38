#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "resources/resources.h"

namespace velk {
namespace {

constexpr size_t kMiB = size_t{1} << 20;
constexpr size_t kGiB = size_t{1} << 30;

ProcessLimits open_machine(unsigned cpus) {
    ProcessLimits limits;
    limits.affinity_cpus = cpus;
    limits.physical_memory = 64 * kGiB;
    return limits;
}

TEST(ResourcePlan, ThreadsFollowAffinityQuotaSlotsAndCap) {
    struct Case {
        const char* name;
        unsigned affinity;
        unsigned quota;
        size_t slots;
        bool slots_enforced;
        unsigned cap;
        unsigned threads;
    };
    const Case cases[] = {
        {"open machine", 16, UINT32_MAX, kNoLimit, true, 0, 16},
        {"pinned to one CPU", 1, UINT32_MAX, kNoLimit, true, 0, 1},
        {"quota below the affinity mask", 16, 2, kNoLimit, true, 0, 2},
        {"affinity below the quota", 3, 8, kNoLimit, true, 0, 3},
        {"one process slot", 16, UINT32_MAX, 1, true, 0, 1},
        {"one process slot, privileged", 16, UINT32_MAX, 1, false, 0, 16},
        {"caller asks for one thread", 16, UINT32_MAX, kNoLimit, true, 1, 1},
        {"caller's cap above the machine", 4, UINT32_MAX, kNoLimit, true, 64, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessLimits limits = open_machine(c.affinity);
        limits.quota_cpus = c.quota;
        limits.process_slots = c.slots;
        limits.slots_enforced = c.slots_enforced;
        EXPECT_EQ(threads_within(limits, c.cap), c.threads);
        RunShape shape;
        shape.format = InputFormat::ndjson;
        shape.input_bytes = 64 * kMiB;
        shape.max_threads = c.cap;
        const ResourcePlan plan = plan_within(shape, limits, limits.physical_memory);
        EXPECT_EQ(plan.threads, c.threads);
        // A run on one thread starts none: no split, no reading thread.
        EXPECT_EQ(plan.ndjson_split_size == SIZE_MAX, c.threads == 1);
        EXPECT_EQ(plan.split_json_output, c.threads > 1);
    }
}

// The sum of what a plan reserves ahead.
size_t reserved(const ResourcePlan& plan) {
    return plan.output_reserve + plan.tree_region + plan.heap_reserve;
}

// A named JSON file read through windows holds only what its selection builds: under a memory
// limit its reservations stay those of a 64 MiB input however large the file. Without one it is
// planned as a whole read, since the whole document may be selected and what is set aside is only
// address space until used. A whole document is read through windows only without a limit: under
// one it is read whole, so that a tree that cannot fit is refused before it is built.
TEST(ResourcePlan, WindowedReadsReserveForTheSelectionNotTheFile) {
    struct Case {
        const char* name;
        std::optional<InputFormat> format;
        bool named_file;
        size_t bytes;
        bool whole_tree;
        bool windowed;
        bool windowed_under_limit;
    };
    const Case cases[] = {
        {"named JSON file, 4 GiB", InputFormat::json, true, 4 * kGiB, false, true, true},
        {"named JSON file, 1 MiB", InputFormat::json, true, kMiB, false, true, true},
        {"named JSON file under 1 MiB", InputFormat::json, true, kMiB - 1, false, false, false},
        {"named JSON file, whole document", InputFormat::json, true, 4 * kGiB, true, true, false},
        {"JSON on standard input", InputFormat::json, false, 4 * kGiB, false, false, false},
        {"JSON on standard input, whole document", InputFormat::json, false, 4 * kGiB, true, false, false},
        {"named YAML file", InputFormat::yaml, true, 4 * kGiB, false, true, true},
        {"YAML on standard input", InputFormat::yaml, false, 4 * kGiB, false, false, false},
        {"named TOML file", InputFormat::toml, true, 4 * kGiB, false, false, false},
        {"format detected", std::nullopt, true, 4 * kGiB, false, false, false},
    };
    for (const size_t address_space : {kNoLimit, kGiB})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << c.name << (address_space == kNoLimit ? "" : ", 1 GiB address space"));
            ProcessLimits limits = open_machine(4);
            limits.address_space = address_space;
            RunShape shape;
            shape.format = c.format;
            shape.input_bytes = c.bytes;
            shape.named_file = c.named_file;
            shape.whole_tree = c.whole_tree;
            shape.process_ends_after = true;
            const size_t budget = std::min(limits.physical_memory, address_space);
            const ResourcePlan plan = plan_within(shape, limits, budget);
            const bool windowed = address_space == kNoLimit ? c.windowed : c.windowed_under_limit;
            EXPECT_EQ(plan.read_in_window, windowed);
            if (!windowed) continue;
            EXPECT_FALSE(plan.read_while_parsing || plan.read_on_demand);
            if (address_space == kNoLimit) {
                EXPECT_EQ(plan.output_reserve, c.bytes + 16);
            } else {
                EXPECT_LE(plan.output_reserve, 64 * kMiB + 16);
                EXPECT_LE(plan.tree_region, 256 * kMiB);
                EXPECT_LE(plan.heap_reserve, 384 * kMiB);
            }
            EXPECT_GE(plan.threads, 2u);
        }
}

TEST(ResourcePlan, MemoryFitsTheLimits) {
    struct Case {
        const char* name;
        InputFormat format;
        size_t input;
        size_t address_space;
        size_t group_memory;
        bool process_ends_after;
        size_t budget;
        // Expected: threads, whether anything beyond the output is reserved, one arena.
        unsigned threads;
        bool reserves;
        bool one_arena;
    };
    const size_t open = 64 * kGiB;
    const Case cases[] = {
        {"open machine, command line", InputFormat::toml, 100 * kMiB, kNoLimit, kNoLimit, true, open, 8, true,
         false},
        {"open machine, library", InputFormat::toml, 100 * kMiB, kNoLimit, kNoLimit, false, open, 8, false,
         false},
        // Under an address-space limit no region or heap is held ahead, however much room there is.
        {"address space far above the need", InputFormat::json, 100 * kMiB, 16 * kGiB, kNoLimit, true,
         16 * kGiB, 8, false, true},
        {"address space just above the need", InputFormat::json, 100 * kMiB, 512 * kMiB, kNoLimit, true,
         500 * kMiB, 8, false, true},
        {"address space at the need: nothing", InputFormat::json, 100 * kMiB, 340 * kMiB, kNoLimit, true,
         330 * kMiB, 8, false, true},
        {"address space below the need", InputFormat::json, 100 * kMiB, 128 * kMiB, kNoLimit, true,
         120 * kMiB, 1, false, true},
        {"address space, library", InputFormat::ndjson, 100 * kMiB, 16 * kGiB, kNoLimit, false, 16 * kGiB, 1,
         false, false},
        {"control group memory", InputFormat::toml, 100 * kMiB, kNoLimit, 16 * kGiB, true, 16 * kGiB, 8, true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessLimits limits = open_machine(8);
        limits.physical_memory = open;
        limits.address_space = c.address_space;
        limits.group_memory = c.group_memory;
        RunShape shape;
        shape.format = c.format;
        shape.input_bytes = c.input;
        shape.process_ends_after = c.process_ends_after;
        const ResourcePlan plan = plan_within(shape, limits, c.budget);
        EXPECT_EQ(plan.threads, c.threads);
        EXPECT_EQ(plan.tree_region + plan.heap_reserve != 0, c.reserves);
        EXPECT_EQ(plan.one_arena, c.one_arena);
        EXPECT_EQ(plan.huge_pages, c.group_memory == kNoLimit);
        // Under any limit, what is reserved leaves room for the input and a tree as large.
        if ((c.address_space != kNoLimit || c.group_memory != kNoLimit) && reserved(plan) != 0) {
            EXPECT_LE(reserved(plan) + 2 * c.input, c.budget);
        }
    }
}

TEST(ResourcePlan, HugePagesForWhatIsLikelyReadyMemory) {
    struct Case {
        const char* name;
        InputFormat format;
        size_t input;
        unsigned cpus;
        size_t group_memory;
        bool named_file;  // a named JSON file, read through windows
        bool whole_tree;  // the selection builds the whole document
        // Expected: huge pages for buffers and the heap, for the tree region, faulted in ahead.
        bool huge_pages;
        bool tree_huge_pages;
        bool faults_ahead;
    };
    const Case cases[] = {
        {"100 MB read whole", InputFormat::json, 100 * kMiB, 8, kNoLimit, false, true, true, true, false},
        {"1 GB read whole", InputFormat::json, 1024 * kMiB, 8, kNoLimit, false, true, false, true, true},
        {"1 GB YAML", InputFormat::yaml, 1024 * kMiB, 8, kNoLimit, false, true, false, true, true},
        // Without a CPU for the thread that faults ahead, the tree's fresh pages are small ones.
        {"1 GB on two CPUs", InputFormat::json, 1024 * kMiB, 2, kNoLimit, false, true, false, false, false},
        {"1 GB through windows, two fields", InputFormat::json, 1024 * kMiB, 8, kNoLimit, true, false, true,
         true, false},
        {"1 GB through windows, the whole document", InputFormat::json, 1024 * kMiB, 8, kNoLimit, true, true,
         false, true, true},
        {"1 GB TOML", InputFormat::toml, 1024 * kMiB, 8, kNoLimit, false, true, false, true, true},
        // A selective TOML read builds on the heap, which reuses what the reader drops.
        {"1 GB TOML, two fields", InputFormat::toml, 1024 * kMiB, 8, kNoLimit, false, false, false, false,
         false},
        {"1 GB under a group limit", InputFormat::json, 1024 * kMiB, 8, 48 * kGiB, false, true, false, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessLimits limits = open_machine(c.cpus);
        limits.group_memory = c.group_memory;
        RunShape shape;
        shape.format = c.format;
        shape.input_bytes = c.input;
        shape.named_file = c.named_file;
        shape.whole_tree = c.whole_tree;
        shape.process_ends_after = true;
        const ResourcePlan plan = plan_within(shape, limits, 40 * kGiB);
        EXPECT_EQ(plan.read_in_window, c.named_file);
        EXPECT_EQ(plan.huge_pages, c.huge_pages);
        EXPECT_EQ(plan.tree_huge_pages(), c.tree_huge_pages);
        EXPECT_EQ(plan.tree_fault_ahead != 0, c.faults_ahead);
    }
}

TEST(ResourcePlan, SmallInputsStayInline) {
    for (const InputFormat format :
         {InputFormat::json, InputFormat::yaml, InputFormat::toml, InputFormat::ndjson}) {
        SCOPED_TRACE(std::string(format_name(format)));
        RunShape shape;
        shape.format = format;
        shape.input_bytes = 100 << 10;
        shape.process_ends_after = true;
        const ResourcePlan plan = plan_within(shape, open_machine(16), 64 * kGiB);
        EXPECT_EQ(plan.threads, 1U);
        EXPECT_FALSE(plan.read_while_parsing);
        EXPECT_EQ(reserved(plan), 0U);
    }
}

TEST(ResourcePlan, UnknownSizeSplitsButReservesNothing) {
    RunShape shape;
    shape.format = InputFormat::ndjson;
    shape.input_bytes = 8 * kMiB;  // one piece of lines from a pipe
    shape.size_known = false;
    shape.process_ends_after = true;
    const ResourcePlan plan = plan_within(shape, open_machine(4), 64 * kGiB);
    EXPECT_EQ(plan.threads, 4U);
    EXPECT_NE(plan.ndjson_split_size, SIZE_MAX);
    EXPECT_EQ(reserved(plan), 0U);
}

}  // namespace
}  // namespace velk

namespace velk {
namespace {

// NDJSON starts a thread for every CPU but the first: under a memory limit only as many as the
// room beside the input leaves stacks for, or under a resident limit alone the pages of them a
// thread touches.
TEST(ResourcePlan, LineThreadsFitTheRoomLeft) {
    constexpr size_t input = 64 * kMiB;
    // Beside two pieces of lines and a piece's output, the run's own 16 MiB; then 8 MiB of stack
    // for each thread started, or 1 MiB of it touched.
    const size_t floor_need = 16 * kMiB + 3 * kLinePieceSize;
    struct Case {
        const char* name;
        size_t address_space;
        size_t group_memory;
        size_t budget;
        unsigned threads;
    };
    const Case cases[] = {
        {"no limit", kNoLimit, kNoLimit, size_t{64} << 30, 16},
        {"room for every stack", size_t{16} << 30, kNoLimit, size_t{16} << 30, 16},
        {"room for three stacks", size_t{1} << 30, kNoLimit, floor_need + 3 * 8 * kMiB + kMiB, 4},
        {"room for one stack", size_t{1} << 30, kNoLimit, floor_need + 8 * kMiB, 2},
        {"no room for a stack", size_t{1} << 30, kNoLimit, floor_need + 4 * kMiB, 1},
        {"group limit, room for what every thread touches", kNoLimit, 128 * kMiB, floor_need + 15 * kMiB, 16},
        {"group limit, room for what four threads touch", kNoLimit, 128 * kMiB, floor_need + 4 * kMiB, 5},
        {"group limit, no room beside the input", kNoLimit, 128 * kMiB, floor_need, 1},
        {"both limits: the stacks count", size_t{1} << 30, 128 * kMiB, floor_need + 8 * kMiB, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessLimits limits = open_machine(16);
        limits.address_space = c.address_space;
        limits.group_memory = c.group_memory;
        RunShape shape;
        shape.format = InputFormat::ndjson;
        shape.input_bytes = input;
        shape.process_ends_after = true;
        const ResourcePlan plan = plan_within(shape, limits, c.budget);
        EXPECT_EQ(plan.threads, c.threads);
        EXPECT_EQ(plan.ndjson_split_size == SIZE_MAX, c.threads == 1);
    }
}

// Selective reads of a named JSON file read large arrays on every thread, as far as each
// thread's stack and the stretch it reads fit the room the limits leave.
TEST(ResourcePlan, ArrayThreadsForSelectiveReadsThatFit) {
    struct Case {
        const char* name;
        InputFormat format;
        bool whole_tree;
        unsigned cpus;
        unsigned threads;
    };
    const Case cases[] = {
        {"two fields of a JSON file", InputFormat::json, false, 16, 16},
        {"the whole JSON document", InputFormat::json, true, 16, 1},
        {"two fields of a JSON file on one CPU", InputFormat::json, false, 1, 1},
        {"two fields of a JSON file on two CPUs", InputFormat::json, false, 2, 2},
        {"two fields of a YAML file", InputFormat::yaml, false, 16, 1},
        {"NDJSON lines", InputFormat::ndjson, false, 16, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunShape shape;
        shape.format = c.format;
        shape.input_bytes = 4 * kGiB;
        shape.named_file = true;
        shape.whole_tree = c.whole_tree;
        shape.process_ends_after = true;
        EXPECT_EQ(plan_within(shape, open_machine(c.cpus), 64 * kGiB).array_threads, c.threads);
    }
    // Under a group's limit, more room gives more of the threads, up to one per CPU, never fewer.
    RunShape shape;
    shape.format = InputFormat::json;
    shape.input_bytes = 4 * kGiB;
    shape.named_file = true;
    shape.process_ends_after = true;
    ProcessLimits limits = open_machine(16);
    limits.group_memory = kGiB;
    unsigned last = 1;
    for (size_t budget = 64 * kMiB; budget <= kGiB; budget += 4 * kMiB) {
        const ResourcePlan plan = plan_within(shape, limits, budget);
        SCOPED_TRACE(testing::Message() << budget / kMiB << " MiB of room");
        EXPECT_GE(plan.array_threads, last);
        EXPECT_LE(plan.array_threads, plan.threads);
        EXPECT_NE(plan.array_threads, 0u);
        last = plan.array_threads;
    }
    EXPECT_EQ(last, 16u);
    EXPECT_EQ(plan_within(shape, limits, 80 * kMiB).array_threads, 1u);
    // Under an address-space limit the allocator keeps to one arena, which the threads would share.
    ProcessLimits address_limited = open_machine(16);
    address_limited.address_space = 4 * kGiB;
    EXPECT_EQ(plan_within(shape, address_limited, 4 * kGiB).array_threads, 1u);
}

}  // namespace
}  // namespace velk
