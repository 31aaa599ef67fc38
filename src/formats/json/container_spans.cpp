#include "formats/json/container_spans.h"

#include <new>

namespace velk::json {

bool ContainerSpans::reserve(size_t text_size) {
    // Long containers nest, but rarely more than a few deep for every `shortest_` bytes; only
    // the part written to becomes resident.
    const size_t capacity = text_size / shortest_ * 4 + 1024;
    spans_.reset(new (std::nothrow) Span[capacity]);
    if (spans_ == nullptr) return false;
    capacity_ = capacity;
    return true;
}

std::optional<size_t> ContainerSpans::open(uint64_t open) {
    if (size_ == capacity_ || stopped()) return std::nullopt;
    spans_[size_] = Span{open, 0, 0};
    return size_++;
}

void ContainerSpans::close(size_t slot, uint64_t end, int levels) {
    if (end - spans_[slot].open < shortest_) {
        size_ = slot;
        return;
    }
    spans_[slot].end = end;
    spans_[slot].levels = levels;
}

std::optional<ContainerSpans::Span> ContainerSpans::at(uint64_t at) {
    const size_t published = published_.load(std::memory_order_acquire);
    while (cursor_ < published && spans_[cursor_].open < at) ++cursor_;
    if (cursor_ < published && spans_[cursor_].open == at) return spans_[cursor_];
    return std::nullopt;
}

}  // namespace velk::json
