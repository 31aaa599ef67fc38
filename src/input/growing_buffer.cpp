#include "input/growing_buffer.h"

#include <sys/mman.h>

#include <cstdint>
#include <utility>

#include "resources/resources.h"

namespace velk {

namespace {

constexpr size_t kPage = 4096;

size_t round_up(size_t n, size_t unit) { return (n + unit - 1) / unit * unit; }

void* map_fresh(size_t capacity) {
    constexpr int kFlags = MAP_PRIVATE | MAP_ANONYMOUS;
    if (capacity < kSmallestHugePageBuffer)
        return mmap(nullptr, capacity, PROT_READ | PROT_WRITE, kFlags, -1, 0);
    // Over-allocate by one huge page and trim both ends to an aligned start.
    void* raw = mmap(nullptr, capacity + kHugePageSize, PROT_READ | PROT_WRITE, kFlags, -1, 0);
    if (raw == MAP_FAILED) return raw;
    const auto begin = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = round_up_to_huge_page(begin);
    if (aligned > begin) munmap(raw, aligned - begin);
    const size_t tail = begin + capacity + kHugePageSize - (aligned + capacity);
    if (tail > 0) munmap(reinterpret_cast<void*>(aligned + capacity), tail);
    return reinterpret_cast<void*>(aligned);
}

}  // namespace

GrowingBuffer::GrowingBuffer(GrowingBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), capacity_(std::exchange(other.capacity_, 0)) {}

GrowingBuffer::~GrowingBuffer() { free(); }

void GrowingBuffer::free() {
    if (data_ != nullptr) munmap(data_, capacity_);
    data_ = nullptr;
    capacity_ = 0;
}

bool GrowingBuffer::reserve(size_t capacity) {
    if (capacity <= capacity_) return true;
    // A large buffer ends on a huge page boundary too: a partial huge page at its end would be
    // faulted in as small pages, one by one.
    capacity =
        capacity >= kSmallestHugePageBuffer ? round_up_to_huge_page(capacity) : round_up(capacity, kPage);
    void* address =
        data_ == nullptr ? map_fresh(capacity) : mremap(data_, capacity_, capacity, MREMAP_MAYMOVE);
    if (address == MAP_FAILED) return false;
    data_ = static_cast<char*>(address);
    capacity_ = capacity;
    // (A buffer that grows past the largest size keeps the huge pages it asked for.)
    if (capacity_ >= kSmallestHugePageBuffer && huge_pages_wanted(capacity_))
        madvise(data_, capacity_, MADV_HUGEPAGE);
    return true;
}

GrowingBuffer::Mapping GrowingBuffer::release() {
    Mapping mapping{data_, capacity_};
    data_ = nullptr;
    capacity_ = 0;
    return mapping;
}

}  // namespace velk
