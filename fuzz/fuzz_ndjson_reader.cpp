// Any bytes: the NDJSON line functions the command line uses must answer every line with a value or
// a failure, reading everything or only what a selection wants, and checking a line must agree
// with reading it. A line read along the selection on the structural index must read as it does
// byte by byte.
#include <cstdint>
#include <string_view>

#include "formats/ndjson/ndjson.h"
#include "scan_levels_check.h"
#include "selection_check.h"
#include "text/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!velk::is_valid_utf8(text)) return 0;
    velk::NdjsonScratch scratch;
    velk::NdjsonLines lines(text);
    while (auto line = lines.next()) {
        auto full = velk::read_ndjson_line(*line, scratch);
        auto lean = velk::read_ndjson_line(*line, scratch, &velk::fuzz::checked_selection());
        auto named = velk::read_ndjson_line(*line, scratch, &velk::fuzz::checked_selection_with_every_name());
        auto checked = velk::validate_ndjson_line(*line, scratch);
        if (!velk::fuzz::selection_changes_nothing(full, lean, named)) __builtin_trap();
        if (full.ok() != checked.ok()) __builtin_trap();
        if (!full.ok() && full.error().message != checked.error().message) __builtin_trap();
        velk::fuzz::ForcedScanLevel bytewise(velk::json::ScanLevel::Bytewise);
        auto lean_bytewise = velk::read_ndjson_line(*line, scratch, &velk::fuzz::checked_selection());
        if (!velk::fuzz::same_read(lean, lean_bytewise)) __builtin_trap();
    }
    return 0;
}
