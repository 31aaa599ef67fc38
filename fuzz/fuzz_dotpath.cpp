// Any bytes as the paths argument: a dotpath list or one path_syntax failure.
#include <cstdint>
#include <string_view>

#include "path/dotpath.h"
#include "text/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!velk::is_valid_utf8(text)) return 0;
    auto paths = velk::parse_paths(text);
    if (!paths.ok() && paths.error().kind != velk::ErrorKind::path_syntax) __builtin_trap();
    return 0;
}
