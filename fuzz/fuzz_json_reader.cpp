// Any bytes: the JSON reader must answer with a value or a failure, with and without a filter.
#include <cstdint>
#include <string_view>

#include "formats/json/json.h"
#include "text/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!velk::is_valid_utf8(text)) return 0;
    auto full = velk::read_json(text);
    velk::BuildFilter filter;
    filter.keys.emplace_back("a", velk::BuildFilter{});
    filter.keys.back().second.each = std::make_unique<velk::BuildFilter>();
    filter.keys.back().second.each->whole = true;
    auto filtered = velk::read_json(text, &filter);
    // The filter never changes whether the text reads, nor the failure.
    if (full.ok() != filtered.ok()) __builtin_trap();
    if (!full.ok() && full.error().message != filtered.error().message) __builtin_trap();
    if (full.ok() != velk::is_json(text)) __builtin_trap();
    return 0;
}
