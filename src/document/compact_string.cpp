/*
 * Stores and frees the bytes of a CompactString. init overwrites whatever the object held, so
 * existing text needs release first.
 */
#include "document/compact_string.h"

#include <new>

#include "document/tree_memory.h"

namespace velk {

void CompactString::init(std::string_view text) {
    const size_t n = text.size();
    if (n <= kInlineCapacity) {
        if (n > 0) std::memcpy(bytes_, text.data(), n);
        set_inline_size(n);
        return;
    }
    if (n > kSizeMask) throw std::bad_alloc();
    char* block = static_cast<char*>(allocate_tree_block(n));
    std::memcpy(block, text.data(), n);
    // For 20 bytes the word is 0x8000000000000014; little-endian order puts 0x80 in bytes_[15],
    // where tag() reads it.
    const uint64_t word = static_cast<uint64_t>(n) | (uint64_t{kHeapTag} << 56);
    std::memcpy(bytes_, &block, sizeof block);
    std::memcpy(bytes_ + 8, &word, sizeof word);
}

void CompactString::release() noexcept {
    if (!is_inline()) release_tree_block(const_cast<char*>(heap_data()));
    set_inline_size(0);
}

}  // namespace velk
