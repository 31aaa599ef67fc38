// Any bytes: the TOML reader and the detection tier end in an answer; written TOML reads back;
// reading only what a selection wants changes nothing a run can see.
#include <cstdint>
#include <string_view>

#include "formats/toml/toml.h"
#include "selection_check.h"
#include "text/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!velk::is_valid_utf8(text)) return 0;
    (void)velk::looks_like_toml(text);
    auto value = velk::read_toml(text);
    auto lean = velk::read_toml(text, &velk::fuzz::checked_selection());
    auto named = velk::read_toml(text, &velk::fuzz::checked_selection_with_every_name());
    if (!velk::fuzz::selection_changes_nothing(value, lean, named)) __builtin_trap();
    if (!value.ok()) return 0;
    auto written = velk::write_toml(value.value());
    if (!written.ok()) return 0;  // nulls (from nan/inf) cannot be written
    auto again = velk::read_toml(written.value());
    if (!again.ok() || !(again.value() == value.value())) __builtin_trap();
    return 0;
}
