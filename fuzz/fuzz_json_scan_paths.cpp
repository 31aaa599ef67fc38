// Any bytes: the structural index must come out the same from every way of computing it, and the
// JSON reader must give the same value or the same failure with it as without it.
#include <cstdint>
#include <string_view>

#include "scan_levels_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!velk::fuzz::scan_levels_agree(text)) __builtin_trap();
    return 0;
}
