#pragma once
// What a run may use of the machine, and how it uses it. The limits the process runs under (its
// address space, data and process-slot limits, a control group's memory limit and CPU quota, the
// CPUs it may run on) are read once; from them, the input's format and its size comes one plan
// per run: how many threads, what memory is reserved ahead, whether huge pages are asked for and
// what is faulted in ahead. Everything else asks this module instead of reading a limit, calling
// the allocator's controls or choosing a thread count.

#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "formats/format.h"
#include "resources/huge_pages.h"

namespace velk {

/// The value of a limit that is not set.
inline constexpr size_t kNoLimit = SIZE_MAX;

/// The limits the process runs under, as read from the system. A limit that cannot be read
/// counts as not set.
struct ProcessLimits {
    size_t address_space = kNoLimit;  // the soft address-space limit, bytes
    size_t data = kNoLimit;           // the soft data-segment limit, bytes
    size_t process_slots = kNoLimit;  // the soft limit on processes and threads of the user
    bool slots_enforced = false;      // false for a privileged user, whom the slot limit spares
    size_t group_memory = kNoLimit;   // the control group's memory limit, the smallest on the way up
    std::string group_usage_file;     // where that group tells the memory it holds now
    std::string group_stat_file;      // and how much of that is file cache it can give back
    size_t physical_memory = kNoLimit;
    unsigned affinity_cpus = 1;        // CPUs in the affinity mask
    unsigned quota_cpus = UINT32_MAX;  // the control group's CPU quota in whole CPUs, rounded up
};

/// The limits of this process, read on first use and kept.
const ProcessLimits& process_limits();

/// Fills in the control group's memory limit and CPU quota of `limits` for a process whose
/// /proc/self/cgroup reads `proc_cgroup`, with the hierarchies mounted under `root` (version 2
/// at `root`, version 1 at `root`/memory and `root`/cpu).
void read_group_limits(std::string_view proc_cgroup, const std::string& root, ProcessLimits& limits);

/// The bytes the control group with the memory limit holds now, less the file cache the system
/// takes back at once when the group needs memory (clean and unmapped); 0 when not known.
size_t group_memory_in_use();
/// The same for the group files `limits` names.
size_t group_memory_in_use(const ProcessLimits& limits);

/// The bytes of memory a run may still take: what the address-space, data and control-group
/// limits leave beside what the process holds now, or else the physical memory.
size_t memory_budget();

/// The bytes the address-space limit leaves beside what the process holds now, with what the
/// allocator holds free: no request beyond them can be met. kNoLimit when that limit is not set.
/// (The other limits count what the process holds less exactly: the data limit's figure includes
/// the stack, a control group's the page cache it may reclaim.)
size_t address_room();

/// The bytes the allocator holds free for later blocks.
size_t allocator_free_bytes();

/// What a run looks like before it starts.
struct RunShape {
    std::optional<InputFormat> format;  // absent: detected from the content
    size_t input_bytes = 0;             // the input's size, or what is known of it
    bool size_known = true;             // false: `input_bytes` is only what one piece will hold
    bool process_ends_after = false;    // the process exits right after the run (the command line)
    unsigned max_threads = 0;           // the caller's cap on threads, 0 for none
    bool named_file = false;            // the input is a named regular file, read from its start
    bool whole_tree = false;            // a path selects the whole document, so all of it is built
};

/// The plan of one run. The default plan starts no thread and reserves nothing.
struct ResourcePlan {
    unsigned threads = 1;
    // A JSON file is read on a second thread while the first parses it.
    bool read_while_parsing = false;
    // A JSON file is read piece by piece as the parser needs it, on the parsing thread.
    bool read_on_demand = false;
    // A named JSON file is read through a window the parser reuses, so that only what the
    // selection builds is held, never the whole text; what is reserved ahead is then sized for
    // that, not the file. A whole document read so holds its tree but not its text beside it.
    bool read_in_window = false;
    // NDJSON pieces of at least this many bytes are cut into parts, which the threads take in turn.
    size_t ndjson_split_size = SIZE_MAX;
    // The parts of such a piece (0: one per thread).
    unsigned ndjson_parts = 0;
    // A large array of a JSON file read through windows, whose elements the selection reads
    // alike, is read by this many threads at once, each reading stretches of kArrayStretchSize.
    unsigned array_threads = 1;
    // The compact JSON text of a large document is written by two threads.
    bool split_json_output = false;
    // Bytes the output text reserves ahead.
    size_t output_reserve = 0;
    // The heap is grown by this many bytes ahead and kept (0: the allocator is left as it is).
    size_t heap_reserve = 0;
    // Address space for the region document trees are carved from (0: none).
    size_t tree_region = 0;
    // Large buffers and reservations ask for transparent huge pages.
    bool huge_pages = false;
    // This many bytes of the tree region past what the tree holds are kept faulted in by a second
    // thread (0: none).
    size_t tree_fault_ahead = 0;
    // Whether the allocator keeps to one arena, so that a second thread takes no address space of
    // its own for one.
    bool one_arena = false;

    // The tree region asks for huge pages where buffers do, or where its pages are faulted in ahead.
    bool tree_huge_pages() const { return huge_pages || tree_fault_ahead != 0; }
};

/// The plan for a run of this shape under this process's limits.
ResourcePlan plan_run(const RunShape& shape);

/// The same under the given limits, with `budget` bytes of memory left to the run.
ResourcePlan plan_within(const RunShape& shape, const ProcessLimits& limits, size_t budget);
/// How many threads a run may keep busy under these limits: the CPUs it may run on, within the
/// control group's CPU quota and the process-slot limit, and no more than `max_threads` (0: no
/// cap). At least one.
unsigned threads_within(const ProcessLimits& limits, unsigned max_threads);

/// Puts a plan's allocator part in place: the allocator's settings, the reserved heap, the pages
/// faulted in ahead (the tree region is the document model's, reserved with
/// `reserve_tree_region`). Only for a process that ends after the run (it changes the allocator
/// for the whole process), once, before any other thread starts.
void apply_memory_plan(const ResourcePlan& plan);

/// Gives the memory of the whole pages inside [begin, end) back to the system: bytes of a block
/// still allocated that will not be read again (they read as zeros if they are). Returns where
/// the bytes kept after `begin` start: the start of the page `end` lies in, or `begin` when that
/// is before it. A caller that gives a growing stretch back step by step starts the next step
/// there, so that no page is given back twice and the page cut at `end` goes with the next one.
const char* give_back_pages(const char* begin, const char* end);

/// Lines are read in pieces of this size (a longer line makes a longer piece): a run over lines
/// holds two at a time, one read while the other's lines are worked on.
inline constexpr size_t kLinePieceSize = size_t{8} << 20;

/// Each thread reading a large array reads stretches of up to this many bytes at a time.
inline constexpr size_t kArrayStretchSize = size_t{1} << 20;

/// Buffers of at least this size are mapped on huge page boundaries and ask for huge pages.
inline constexpr size_t kSmallestHugePageBuffer = size_t{4} << 20;

/// Whether a buffer of `bytes` (at least kSmallestHugePageBuffer) should ask for transparent huge
/// pages: not under a control group's memory limit, where a huge page brings in memory the run may
/// never use, and not for a buffer so large that most of it must be fresh memory, which is faulted
/// in faster as small pages.
bool huge_pages_wanted(size_t bytes);

/// Starts `work` on `thread`; false, with `thread` left empty, when no thread can be started
/// (the system's thread or address-space limits), in which case the caller does the work itself.
template <class Work>
bool try_start_thread(std::thread& thread, Work&& work) {
    try {
        thread = std::thread(std::forward<Work>(work));
        return true;
    } catch (const std::system_error&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace velk
