#pragma once
// A vector in 16 bytes: the elements' address, a 32-bit size and, in three bytes, the room left
// after the elements. Arrays and objects are built once at their exact size and rarely grow, and a
// document holds hundreds of thousands of them, so the eight bytes std::vector spends on a wider
// capacity are worth saving. The last byte is the holder's: a value keeps its kind there, which
// makes a value of the document model 16 bytes, not 24.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "document/tree_memory.h"

namespace velk {

template <class T>
class CompactVector {
public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;

    CompactVector() noexcept = default;
    CompactVector(std::initializer_list<T> items) : CompactVector(items.begin(), items.end()) {}
    // Into a block of exactly their number.
    template <class It>
    CompactVector(It first, It last) {
        const auto count = static_cast<size_t>(std::distance(first, last));
        if (count == 0) return;
        if (count > kMaxSize) throw std::bad_alloc();
        T* block = static_cast<T*>(allocate_tree_block(count * sizeof(T)));
        try {
            std::uninitialized_copy(first, last, block);
        } catch (...) {
            release_tree_block(block);
            throw;
        }
        data_ = block;
        size_ = static_cast<uint32_t>(count);
    }
    // The room the vector knows it has; its block may be larger (see `set_capacity`).
    size_t capacity() const noexcept { return size_t{size_} + room(); }
    // Moves the elements of a std::vector into a block of their exact number.
    CompactVector(std::vector<T>&& items)  // NOLINT(google-explicit-constructor)
        : CompactVector(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end())) {
        items.clear();
    }

    CompactVector(const CompactVector& other) : CompactVector(other.begin(), other.end()) {}
    CompactVector(CompactVector&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {
        std::memcpy(room_, other.room_, sizeof room_);
        other.set_room(0);
    }
    CompactVector& operator=(const CompactVector& other) {
        if (this != &other) *this = CompactVector(other);
        return *this;
    }
    CompactVector& operator=(CompactVector&& other) noexcept {
        if (this != &other) {
            destroy();
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
            std::memcpy(room_, other.room_, sizeof room_);
            other.set_room(0);
        }
        return *this;
    }
    ~CompactVector() { destroy(); }

    size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    T* begin() noexcept { return data_; }
    T* end() noexcept { return data_ + size_; }
    const T* begin() const noexcept { return data_; }
    const T* end() const noexcept { return data_ + size_; }
    T& operator[](size_t i) noexcept { return data_[i]; }
    const T& operator[](size_t i) const noexcept { return data_[i]; }
    T& front() noexcept { return data_[0]; }
    const T& front() const noexcept { return data_[0]; }
    T& back() noexcept { return data_[size_ - 1]; }
    const T& back() const noexcept { return data_[size_ - 1]; }

    void reserve(size_t n) {
        if (n > capacity()) reallocate(n);
    }

    template <class... Args>
    T& emplace_back(Args&&... args) {
        const size_t left = room();
        if (left == 0) {
            // The arguments may be elements of this vector: the item is made before they move.
            T item(std::forward<Args>(args)...);
            reallocate(grown());
            T& added = *new (data_ + size_) T(std::move(item));
            ++size_;
            set_room(room() - 1);
            return added;
        }
        T& added = *new (data_ + size_) T(std::forward<Args>(args)...);
        ++size_;
        set_room(left - 1);
        return added;
    }
    void push_back(const T& item) { emplace_back(item); }
    void push_back(T&& item) { emplace_back(std::move(item)); }

    // Inserts before `position`, moving the later elements up by one.
    template <class... Args>
    T* emplace(const T* position, Args&&... args) {
        const size_t at = static_cast<size_t>(position - data_);
        T item(std::forward<Args>(args)...);
        emplace_back(std::move(item));
        std::rotate(data_ + at, data_ + size_ - 1, data_ + size_);
        return data_ + at;
    }

    void clear() noexcept {
        const size_t capacity_left = capacity();
        std::destroy(begin(), end());
        size_ = 0;
        set_capacity(capacity_left);
    }

    friend bool operator==(const CompactVector& a, const CompactVector& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    static constexpr size_t kMaxSize = std::numeric_limits<uint32_t>::max();
    // The most room after the elements the three bytes tell. A block with more room than this
    // is known by this much only: the vector grows a little early, never past its block.
    static constexpr size_t kMaxRoom = (size_t{1} << 24) - 1;

    size_t room() const noexcept { return size_t{room_[0]} | size_t{room_[1]} << 8 | size_t{room_[2]} << 16; }
    void set_room(size_t n) noexcept {
        n = std::min(n, kMaxRoom);
        room_[0] = static_cast<uint8_t>(n);
        room_[1] = static_cast<uint8_t>(n >> 8);
        room_[2] = static_cast<uint8_t>(n >> 16);
    }
    void set_capacity(size_t capacity) noexcept { set_room(capacity - size_); }

    size_t grown() const { return size_ == 0 ? 4 : capacity() * 2; }

    void reallocate(size_t capacity) {
        if (capacity > kMaxSize) {
            if (size_ == kMaxSize) throw std::bad_alloc();
            capacity = kMaxSize;
        }
        T* fresh = static_cast<T*>(allocate_tree_block(capacity * sizeof(T)));
        std::uninitialized_move(begin(), end(), fresh);
        std::destroy(begin(), end());
        release_tree_block(data_);
        data_ = fresh;
        set_capacity(capacity);
    }

    void destroy() noexcept {
        std::destroy(begin(), end());
        release_tree_block(data_);
        data_ = nullptr;
        size_ = 0;
        set_room(0);
    }

    T* data_ = nullptr;
    uint32_t size_ = 0;
    uint8_t room_[3] = {0, 0, 0};
    // Never read or written by the vector: the holder's (see above).
    uint8_t holders_byte_;
};

// The holder's byte is the last of the 16.
static_assert(sizeof(CompactVector<int>) == 16);

}  // namespace velk
