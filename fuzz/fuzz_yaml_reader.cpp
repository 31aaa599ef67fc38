// Any bytes: the YAML reader ends in a value or one failure, in bounded time and memory, and
// reading only what a selection wants changes nothing a run can see. Where the block scanner takes
// a text, its events are libyaml's, one for one, and so is the outcome.
#include <cstdint>
#include <new>
#include <string_view>

#include "formats/yaml/yaml.h"
#include "resources/memory_budget.h"
#include "selection_check.h"
#include "text/utf8.h"
#include "yaml_events_check.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // What aliases replay stays far below the fuzzer's memory limit; past it, a read fails as out
    // of memory, as a run does past its budget.
    velk::limit_run_memory_budget(uint64_t{64} << 20);
    return 0;
}

static int read_checked(std::string_view text);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        return read_checked(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

static int read_checked(std::string_view text) {
    if (!velk::is_valid_utf8(text)) return 0;
    if (!velk::fuzz::block_scanner_matches_libyaml(text)) __builtin_trap();
    auto value = velk::read_yaml(text);
    auto parsed = velk::read_yaml(text, nullptr, velk::YamlScanner::Libyaml);
    if (value.ok() != parsed.ok()) __builtin_trap();
    if (value.ok() ? !(value.value() == parsed.value()) : value.error().message != parsed.error().message)
        __builtin_trap();
    auto lean = velk::read_yaml(text, &velk::fuzz::checked_selection());
    auto named = velk::read_yaml(text, &velk::fuzz::checked_selection_with_every_name());
    if (!velk::fuzz::selection_changes_nothing(value, lean, named)) __builtin_trap();
    if (!value.ok()) return 0;
    // What we write must read back as the same value.
    auto written = velk::write_yaml(value.value());
    if (!written.ok()) return 0;
    auto again = velk::read_yaml(written.value());
    if (!again.ok() || !(again.value() == value.value())) __builtin_trap();
    return 0;
}
