#pragma once
// Transparent huge pages cover only whole spans of this size, aligned to it: memory meant for
// them starts on such a boundary (and a buffer ends on one), or its partial spans are faulted in
// page by page.

#include <cstddef>
#include <cstdint>

namespace velk {

inline constexpr size_t kHugePageSize = size_t{2} << 20;

// `n` (a size or an address) rounded up to a whole number of huge pages.
constexpr uintptr_t round_up_to_huge_page(uintptr_t n) {
    return (n + kHugePageSize - 1) & ~(uintptr_t{kHugePageSize} - 1);
}

}  // namespace velk
