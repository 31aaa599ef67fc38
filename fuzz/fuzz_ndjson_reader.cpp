// Any bytes: NDJSON reading ends in documents or one failure.
#include <cstdint>
#include <string_view>

#include "input/ndjson_reader.h"
#include "text/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!velk::is_valid_utf8(text)) return 0;
    (void)velk::read_ndjson(text);
    return 0;
}
