#pragma once
// A vector in 16 bytes: the elements' address and 32-bit size and capacity. Arrays and objects
// are built once at their exact size and rarely grow, and a document holds hundreds of thousands
// of them, so the eight bytes std::vector spends on a wider capacity are worth saving.

#include <algorithm>
#include <cstdint>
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
    template <class It>
    CompactVector(It first, It last) {
        reserve(static_cast<size_t>(std::distance(first, last)));
        for (; first != last; ++first) emplace_back(*first);
    }
    // Moves the elements of a std::vector into a block of their exact number.
    CompactVector(std::vector<T>&& items)  // NOLINT(google-explicit-constructor)
        : CompactVector(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end())) {
        items.clear();
    }

    CompactVector(const CompactVector& other) : CompactVector(other.begin(), other.end()) {}
    CompactVector(CompactVector&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)),
          size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0)) {}
    CompactVector& operator=(const CompactVector& other) {
        if (this != &other) *this = CompactVector(other);
        return *this;
    }
    CompactVector& operator=(CompactVector&& other) noexcept {
        if (this != &other) {
            destroy();
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
            capacity_ = std::exchange(other.capacity_, 0);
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
        if (n > capacity_) reallocate(n);
    }

    template <class... Args>
    T& emplace_back(Args&&... args) {
        if (size_ == capacity_) {
            // The arguments may be elements of this vector: the item is made before they move.
            T item(std::forward<Args>(args)...);
            reallocate(grown());
            return *new (data_ + size_++) T(std::move(item));
        }
        return *new (data_ + size_++) T(std::forward<Args>(args)...);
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
        std::destroy(begin(), end());
        size_ = 0;
    }

    friend bool operator==(const CompactVector& a, const CompactVector& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    static constexpr size_t kMaxSize = std::numeric_limits<uint32_t>::max();

    size_t grown() const { return capacity_ == 0 ? 4 : size_t{capacity_} * 2; }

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
        capacity_ = static_cast<uint32_t>(capacity);
    }

    void destroy() noexcept {
        std::destroy(begin(), end());
        release_tree_block(data_);
        data_ = nullptr;
        size_ = capacity_ = 0;
    }

    T* data_ = nullptr;
    uint32_t size_ = 0;
    uint32_t capacity_ = 0;
};

}  // namespace velk
