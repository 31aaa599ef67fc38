// Any bytes: the structural index must come out the same from every way of computing it, the
// JSON reader must give the same value or the same failure with it as without it, and the vector
// UTF-8 check must answer as the bytewise one does.
#include <cstdint>
#include <string_view>

#include "scan_levels_check.h"
#include "text/utf8.h"
#include "text/utf8_avx2.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!velk::fuzz::scan_levels_agree(text)) __builtin_trap();
    const velk::Utf8Check avx2 = velk::avx2_utf8_check();
    if (avx2 != nullptr && avx2(text) != velk::is_valid_utf8_bytewise(text)) __builtin_trap();
    return 0;
}
