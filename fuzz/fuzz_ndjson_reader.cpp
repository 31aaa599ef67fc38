// Any bytes: the NDJSON line functions the command line uses must answer every line with a value or
// a failure, with and without a filter, and checking a line must agree with reading it.
#include <cstdint>
#include <memory>
#include <string_view>

#include "formats/ndjson/ndjson.h"
#include "text/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!velk::is_valid_utf8(text)) return 0;
    velk::BuildFilter filter;
    filter.keys.emplace_back("a", velk::BuildFilter{});
    filter.keys.back().second.each = std::make_unique<velk::BuildFilter>();
    filter.keys.back().second.each->whole = true;
    velk::NdjsonScratch scratch;
    velk::NdjsonLines lines(text);
    while (auto line = lines.next()) {
        auto full = velk::read_ndjson_line(*line, scratch);
        auto filtered = velk::read_ndjson_line(*line, scratch, &filter);
        auto checked = velk::validate_ndjson_line(*line, scratch);
        // The filter never changes whether a line reads, nor the failure; checking agrees with both.
        if (full.ok() != filtered.ok() || full.ok() != checked.ok()) __builtin_trap();
        if (!full.ok() && full.error().message != filtered.error().message) __builtin_trap();
        if (!full.ok() && full.error().message != checked.error().message) __builtin_trap();
    }
    return 0;
}
