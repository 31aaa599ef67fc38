// Any bytes: the JSON reader must answer with a value or a failure, reading everything or only
// what a selection wants, and checking a text must agree with reading it.
#include <cstdint>
#include <string_view>

#include "formats/json/json.h"
#include "selection_check.h"
#include "text/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!velk::is_valid_utf8(text)) return 0;
    auto full = velk::read_json(text);
    auto lean = velk::read_json(text, &velk::fuzz::checked_selection());
    auto named = velk::read_json(text, &velk::fuzz::checked_selection_with_every_name());
    if (!velk::fuzz::selection_changes_nothing(full, lean, named)) __builtin_trap();
    if (full.ok() != velk::is_json(text)) __builtin_trap();
    return 0;
}
