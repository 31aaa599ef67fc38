#include "document/tree_memory.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "resources/huge_pages.h"

namespace velk {
namespace {

constexpr size_t kMiB = size_t{1} << 20;

// Memory of its own for the faulting thread, starting on a huge page boundary.
class Mapped {
public:
    explicit Mapped(size_t bytes) : bytes_(bytes + kHugePageSize) {
        void* address = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (address == MAP_FAILED) return;
        raw_ = static_cast<char*>(address);
        begin_ = reinterpret_cast<char*>(round_up_to_huge_page(reinterpret_cast<uintptr_t>(raw_)));
    }
    ~Mapped() {
        if (raw_ != nullptr) munmap(raw_, bytes_);
    }
    Mapped(const Mapped&) = delete;
    Mapped& operator=(const Mapped&) = delete;
    char* begin() const { return begin_; }

private:
    size_t bytes_;
    char* raw_ = nullptr;
    char* begin_ = nullptr;
};

// How many bytes of [begin, begin + bytes) are resident.
size_t resident_bytes(char* begin, size_t bytes) {
    const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> pages(bytes / page);
    if (mincore(begin, bytes, pages.data()) != 0) return 0;
    size_t resident = 0;
    for (const unsigned char flags : pages) resident += (flags & 1) != 0 ? page : 0;
    return resident;
}

bool eventually_resident(char* begin, size_t bytes) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (resident_bytes(begin, bytes) < bytes) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(TreeMemory, FaultsInAheadOfTheFrontierAndEndsAtTheEnd) {
#if defined(MADV_POPULATE_WRITE)
    constexpr size_t kBytes = 16 * kMiB + kMiB / 2;  // ends inside a huge page
    constexpr size_t kLead = 4 * kMiB;
    Mapped memory(kBytes);
    char* const begin = memory.begin();
    ASSERT_NE(begin, nullptr);
    if (madvise(begin, kHugePageSize, MADV_POPULATE_WRITE) != 0) GTEST_SKIP() << "no MADV_POPULATE_WRITE";
    madvise(begin, kHugePageSize, MADV_DONTNEED);

    std::atomic<char*> frontier{begin};
    std::thread thread([&] { fault_in_ahead_of(begin, begin + kBytes, frontier, kLead); });
    // The lead past the frontier comes in, and nothing beyond it while the frontier stays.
    EXPECT_TRUE(eventually_resident(begin, kLead));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(resident_bytes(begin + kLead, 8 * kMiB), 0U);
    // As the frontier moves, the lead follows it.
    frontier.store(begin + 6 * kMiB, std::memory_order_relaxed);
    EXPECT_TRUE(eventually_resident(begin, 10 * kMiB));
    EXPECT_EQ(resident_bytes(begin + 10 * kMiB, 6 * kMiB), 0U);
    // With the frontier at the end the thread faults in every whole huge page and ends; the part
    // of one at the end is left to be faulted in as used.
    frontier.store(begin + kBytes, std::memory_order_relaxed);
    thread.join();
    EXPECT_EQ(resident_bytes(begin, 16 * kMiB), 16 * kMiB);
    EXPECT_EQ(resident_bytes(begin + 16 * kMiB, kMiB / 2), 0U);
#else
    GTEST_SKIP() << "no MADV_POPULATE_WRITE";
#endif
}

}  // namespace
}  // namespace velk
