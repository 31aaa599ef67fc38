// The plan of a run: threads and memory from the run's shape and the process's limits. Every size
// threshold of thread and memory policy is here.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "resources/resources.h"

namespace velk {

namespace {

constexpr size_t kMiB = size_t{1} << 20;

// Below these sizes a second thread costs more than it saves.
constexpr size_t kSmallestReadOnThread = 1 * kMiB;
constexpr size_t kSmallestSplitOutput = kMiB / 2;
constexpr size_t kNdjsonSplitSize = 4 * kMiB;
// Several parts a thread, taken as each thread comes free, so that a thread held up (by the
// reading it also does, or by another process on its CPU) leaves its later parts to the others:
// on 15 CPUs, 100 MB took 0.021 s with one part a thread and 0.018-0.020 s with four.
constexpr unsigned kNdjsonPartsPerThread = 4;

// A named JSON or YAML file at least this large is read through a window; what such a run reserves
// ahead is sized as for an input of the second size, since it holds only what its selection
// builds (or gets from the heap what that needs beyond).
constexpr size_t kSmallestReadInWindow = 1 * kMiB;
constexpr size_t kWindowedRunHolds = 64 * kMiB;
// The fewest threads a large array is read apart by.
constexpr unsigned kLeastArrayThreads = 2;

// The heap is grown ahead only for inputs at least this large; room for a full build of a
// document read whole, or for an output as large as the input and the second thread's part when
// read in lines.
constexpr size_t kSmallestHeapReserve = 8 * kMiB;
constexpr size_t kHeapPerWholeByte = 6;
constexpr size_t kHeapPerLinesByte = 2;
constexpr size_t kLargestHeapReserve = size_t{8} << 30;

// Typical documents take 1.1 (JSON) to 1.8 (YAML) bytes of tree per input byte; runs of tiny
// scalars take more, and what does not fit comes from the heap.
constexpr size_t kSmallestRegionInput = 1 * kMiB;
constexpr size_t kRegionPerInputByte = 4;
constexpr size_t kLargestRegion = size_t{32} << 30;

// Huge pages pay for memory the system has ready, such as what the last run just gave back. A run
// this large touches more fresh memory than that, where a huge page can cost far more than its
// small pages: on a virtual machine that returns free memory to its host, a fresh huge page took
// 7 ms (0.28 GB/s) to fault in against 0.35 ms for one just freed, small pages 2.2 GB/s either
// way, and `.` of a 1 GB document 7.4-8.8 s with huge pages against 3.9-5.2 s without.
constexpr size_t kLargestHugePageRun = 256 * kMiB;
// Except for the tree of such a run, walked in no order by its writer: its pages are faulted in on
// a thread of their own ahead of its growth, by as much as the tree grows in some milliseconds.
constexpr size_t kTreeFaultAhead = 32 * kMiB;
constexpr unsigned kLeastThreadsToFaultAhead = 3;

// The output text reserves room for as much as the input, which it rarely exceeds: room that grows
// later is copied, and faulted in afresh. Under a memory limit no more than this is set aside.
constexpr size_t kLargestLimitedOutputReserve = 256 * kMiB;
constexpr size_t kLargestOutputReserve = size_t{8} << 30;

// What a run needs beside its reservations, per input byte, as far as it can be told up front:
// the input held with its tree (JSON 1.1 to 2 bytes a byte, YAML and TOML about 2), or the tree
// with an output as large as the input, whichever is more. NDJSON holds two pieces of lines and
// the output.
size_t need_per_byte(std::optional<InputFormat> format) {
    if (!format) return 3;
    switch (*format) {
        case InputFormat::json:
            return 3;
        case InputFormat::yaml:
            return 4;
        case InputFormat::toml:
            return 4;
        case InputFormat::ndjson:
            return 2;
    }
    return 3;
}

// Beside the input: stacks, the C libraries' own tables, the first heap.
constexpr size_t kBaseNeed = 16 * kMiB;
// A thread beyond the first takes its stack, and without one arena an allocator arena of its own
// (64 MiB, mapped as twice that to align it).
constexpr size_t kThreadStack = 8 * kMiB;
constexpr size_t kThreadArena = 128 * kMiB;
// Under a limit on resident memory alone that address space costs nothing until touched: a thread
// takes the few pages of its stack it uses and its arena's first ones.
constexpr size_t kThreadResident = 1 * kMiB;

size_t saturating_mul(size_t a, size_t b) { return b != 0 && a > SIZE_MAX / b ? SIZE_MAX : a * b; }
size_t saturating_add(size_t a, size_t b) { return a > SIZE_MAX - b ? SIZE_MAX : a + b; }

// The process's current use, in bytes: its address space, its data segment and what is resident.
struct CurrentUse {
    size_t address_space = 0;
    size_t data = 0;
    size_t resident = 0;
};

CurrentUse current_use() {
    CurrentUse use;
    // "size resident shared text lib data dirty", in pages.
    char text[256];
    const int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return use;
    const ssize_t n = read(fd, text, sizeof(text) - 1);
    close(fd);
    if (n <= 0) return use;
    text[n] = '\0';
    size_t fields[6] = {};
    char* at = text;
    for (size_t& field : fields) {
        char* end = nullptr;
        field = std::strtoull(at, &end, 10);
        if (end == at) return use;
        at = end;
    }
    const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    use.address_space = fields[0] * page;
    use.resident = fields[1] * page;
    use.data = fields[5] * page;
    return use;
}

size_t left_of(size_t limit, size_t used) {
    return limit == kNoLimit ? kNoLimit : limit - std::min(limit, used);
}

bool memory_limited(const ProcessLimits& limits) {
    return limits.address_space != kNoLimit || limits.data != kNoLimit || limits.group_memory != kNoLimit;
}

}  // namespace

unsigned threads_within(const ProcessLimits& limits, unsigned max_threads) {
    unsigned threads = std::min(limits.affinity_cpus, limits.quota_cpus);
    // With the slot limit reached no thread starts; with one slot left the run is the only one.
    if (limits.slots_enforced && limits.process_slots <= 1) threads = 1;
    if (max_threads != 0) threads = std::min(threads, max_threads);
    return std::max(threads, 1U);
}

size_t memory_budget() {
    const ProcessLimits& limits = process_limits();
    if (!memory_limited(limits)) return limits.physical_memory;
    const CurrentUse use = current_use();
    size_t budget = limits.physical_memory;
    budget = std::min(budget, left_of(limits.address_space, use.address_space));
    budget = std::min(budget, left_of(limits.data, use.data));
    // The whole group's use where it tells it (other processes share the limit), else this one's.
    budget = std::min(budget, left_of(limits.group_memory, std::max(use.resident, group_memory_in_use())));
    return budget;
}

size_t address_room() {
    const ProcessLimits& limits = process_limits();
    if (limits.address_space == kNoLimit) return kNoLimit;
    // The system counts the address space against its limit exactly as /proc tells it.
    return saturating_add(left_of(limits.address_space, current_use().address_space), allocator_free_bytes());
}

bool huge_pages_wanted(size_t bytes) {
    return bytes < kLargestHugePageRun && process_limits().group_memory == kNoLimit;
}

ResourcePlan plan_run(const RunShape& shape) {
    // Small inputs run on one thread and reserve nothing: the limits are not even read for them.
    if (shape.input_bytes < kSmallestSplitOutput) return ResourcePlan();
    return plan_within(shape, process_limits(), memory_budget());
}

ResourcePlan plan_within(const RunShape& shape, const ProcessLimits& limits, size_t budget) {
    ResourcePlan plan;
    if (shape.input_bytes < kSmallestSplitOutput) return plan;
    // What the run holds at once, which is what the plan below is made for. A run through windows
    // holds what its selection builds: all of the document for `.`, little for two fields. Where
    // memory is not limited it is planned as if it held its input, since what is set aside is
    // only address space until the tree fills it; under a limit, for what a selective read holds.
    // A whole document is read through windows only without a limit: under one it is read whole,
    // so that a tree that cannot fit is refused before it is built.
    const bool limited = memory_limited(limits);
    plan.read_in_window = (shape.format == InputFormat::json || shape.format == InputFormat::yaml) &&
                          shape.named_file && shape.size_known &&
                          shape.input_bytes >= kSmallestReadInWindow && !(shape.whole_tree && limited);
    const size_t n =
        plan.read_in_window && limited ? std::min(shape.input_bytes, kWindowedRunHolds) : shape.input_bytes;
    const size_t need = saturating_add(kBaseNeed, saturating_mul(n, need_per_byte(shape.format)));
    const size_t spare = budget > need ? budget - need : 0;
    const bool lines = shape.format == InputFormat::ndjson;

    // Under an address-space or data limit the allocator is kept to one arena, so a second
    // thread takes only its stack; a library cannot change the host's allocator, so it stays on
    // one thread there.
    const bool address_limited = limits.address_space != kNoLimit || limits.data != kNoLimit;
    plan.one_arena = address_limited && shape.process_ends_after;
    plan.threads = threads_within(limits, shape.max_threads);
    if (address_limited && !shape.process_ends_after) plan.threads = 1;
    // A thread needs room of its own only for its stack (and an arena unless there is one), or,
    // under a resident limit alone, for what of them it touches: the input it reads or the lines
    // it works on are the run's anyway. Lines start a thread for each CPU but the first, once per
    // run; the other formats no more than two.
    const size_t per_thread = !address_limited ? kThreadResident
                              : plan.one_arena ? kThreadStack
                                               : kThreadStack + kThreadArena;
    const size_t started = lines ? plan.threads - 1 : std::min(plan.threads, 2U);
    // Lines hold two pieces and, until the parts' output is joined, a piece's worth of output;
    // the rest of the output is the run's whatever its threads.
    const size_t floor_need = saturating_add(kBaseNeed, lines ? std::min(n, 3 * kLinePieceSize) : n);
    if (limited) {
        const size_t fit = budget > floor_need ? (budget - floor_need) / per_thread : 0;
        if (fit < started) plan.threads = lines ? static_cast<unsigned>(fit + 1) : 1;
    }
    const bool two = plan.threads >= 2;
    const size_t thread_room = two ? saturating_mul(per_thread, lines ? plan.threads - 1 : 2) : 0;
    size_t room = limited ? spare - std::min(spare, thread_room) : kNoLimit;
    // Selective reads through windows read large arrays on every thread, each with its stretch.
    // Not with the allocator kept to one arena, where the threads would wait on each other's
    // allocations.
    if (plan.threads >= kLeastArrayThreads && plan.read_in_window && shape.format == InputFormat::json &&
        !shape.whole_tree && !plan.one_arena) {
        size_t array_threads = plan.threads;
        if (limited) {
            const size_t each = saturating_add(per_thread, kArrayStretchSize);
            array_threads = std::min(array_threads, room / each);
            if (array_threads >= kLeastArrayThreads) room -= array_threads * each;
        }
        if (array_threads >= kLeastArrayThreads) plan.array_threads = static_cast<unsigned>(array_threads);
    }

    // Without a second thread a large JSON file is still read in pieces, each parsed while it is
    // in the cache.
    const bool large_json =
        shape.format == InputFormat::json && !plan.read_in_window && n >= kSmallestReadOnThread;
    plan.read_while_parsing = two && large_json;
    plan.read_on_demand = !two && large_json;
    plan.ndjson_split_size = two && n >= kNdjsonSplitSize ? kNdjsonSplitSize : SIZE_MAX;
    plan.ndjson_parts = two ? plan.threads * kNdjsonPartsPerThread : 1;
    // A run through windows touches what its selection builds, not its input: little, unless it
    // builds the whole document.
    const bool touches_little = plan.read_in_window && !shape.whole_tree;
    plan.huge_pages = limits.group_memory == kNoLimit && (touches_little || n < kLargestHugePageRun);
    // Nothing is set aside for an input of unknown size (a pipe), which may be small.
    if (!shape.size_known) return plan;

    // What is reserved ahead is taken from the room the limits leave beside the run's need: the
    // output first and the second writer's half, each only if it fits whole; then the tree region
    // and the heap, as much of each as fits. Neither of these two is lost to a run that needs
    // more than its estimate: its tree fills the region, and the heap is what every later
    // allocation is carved from.
    const auto take = [&room, limited](size_t bytes) {
        if (limited && bytes > room) return false;
        if (limited) room -= bytes;
        return true;
    };
    const auto take_up_to = [&room, limited](size_t bytes, size_t at_least) -> size_t {
        if (limited) bytes = std::min(bytes, room);
        if (bytes < at_least) return 0;
        if (limited) room -= bytes;
        return bytes;
    };
    const size_t output = std::min(n, limited ? kLargestLimitedOutputReserve : kLargestOutputReserve) + 16;
    if (take(output)) plan.output_reserve = output;
    // The second writing thread holds its half of the output apart until it is joined.
    plan.split_json_output = two && take(n / 2);

    if (!shape.process_ends_after) return plan;
    // Under an address-space or data limit nothing more is set aside: a region or heap held
    // ahead is address space the run's own allocations can no longer have where they do not fit
    // it (a large array's block, a growing buffer and its copy), so that a run could fail under
    // one limit and succeed under a smaller one. Plain allocation keeps success monotonic.
    if (address_limited) return plan;
    // NDJSON frees each line's tree before the next. The TOML reader drops the values of the
    // tables a selection leaves out once it has read them: the heap reuses their memory, a region
    // would not.
    const bool tree_in_region = !lines && (shape.format != InputFormat::toml || shape.whole_tree);
    if (tree_in_region && n >= kSmallestRegionInput) {
        const size_t region = std::min(saturating_mul(n, kRegionPerInputByte), kLargestRegion);
        plan.tree_region = take_up_to(region, n);
        if (plan.tree_region != 0 && !plan.huge_pages && limits.group_memory == kNoLimit &&
            plan.threads >= kLeastThreadsToFaultAhead)
            plan.tree_fault_ahead = kTreeFaultAhead;
    }
    if (n >= kSmallestHeapReserve) {
        const size_t heap =
            std::min(saturating_mul(n, lines ? kHeapPerLinesByte : kHeapPerWholeByte), kLargestHeapReserve);
        plan.heap_reserve = take_up_to(heap, kSmallestHeapReserve);
    }
    return plan;
}

}  // namespace velk
