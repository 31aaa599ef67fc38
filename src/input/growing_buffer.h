#pragma once
// A buffer for reading input into: one anonymous mapping that only this process writes.

#include <cstddef>

namespace velk {

// Large buffers are aligned to the huge page size and ask for huge pages, since faulting in fresh
// memory dominates the cost of a big read; growing moves page tables instead of copying bytes.
class GrowingBuffer {
public:
    GrowingBuffer() = default;
    GrowingBuffer(GrowingBuffer&& other) noexcept;
    GrowingBuffer& operator=(GrowingBuffer&&) = delete;
    GrowingBuffer(const GrowingBuffer&) = delete;
    GrowingBuffer& operator=(const GrowingBuffer&) = delete;
    ~GrowingBuffer();

    // False with errno set when the memory cannot be had.
    bool reserve(size_t capacity);

    char* data() { return data_; }
    const char* data() const { return data_; }
    size_t capacity() const { return capacity_; }

    // Hands the mapping over to the caller, who unmaps `capacity` bytes at `data`; the buffer is
    // left empty.
    struct Mapping {
        char* data;
        size_t capacity;
    };
    Mapping release();
    // Gives the memory back; the buffer is left empty.
    void free();

private:
    char* data_ = nullptr;
    size_t capacity_ = 0;
};

}  // namespace velk
