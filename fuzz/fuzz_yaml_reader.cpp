// Any bytes: the YAML reader ends in a value or one failure, in bounded time and memory.
#include <cstdint>
#include <string_view>

#include "formats/yaml/yaml.h"
#include "text/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!velk::is_valid_utf8(text)) return 0;
    auto value = velk::read_yaml(text);
    if (!value.ok()) return 0;
    // What we write must read back as the same value.
    auto written = velk::write_yaml(value.value());
    if (!written.ok()) return 0;
    auto again = velk::read_yaml(written.value());
    if (!again.ok() || !(again.value() == value.value())) __builtin_trap();
    return 0;
}
