// A whole projection run: the first line of the input is the paths argument, the first byte picks
// the input and output formats and the switches, the rest is the document.
#include <cstdint>
#include <string_view>

#include "run/run_projection.h"
#include "text/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t selector = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    if (!velk::is_valid_utf8(rest)) return 0;
    size_t newline = rest.find('\n');
    if (newline == std::string_view::npos) return 0;

    velk::ProjectionRequest request;
    request.paths = rest.substr(0, newline);
    request.input = rest.substr(newline + 1);
    static constexpr velk::OutputFormat kOutputs[] = {velk::OutputFormat::auto_, velk::OutputFormat::json,
                                                      velk::OutputFormat::yaml,  velk::OutputFormat::toml,
                                                      velk::OutputFormat::ndjson, velk::OutputFormat::raw};
    request.output_format = kOutputs[selector % 6];
    switch ((selector / 6) % 5) {
        case 0: break;  // detect
        case 1: request.input_format = velk::InputFormat::json; break;
        case 2: request.input_format = velk::InputFormat::yaml; break;
        case 3: request.input_format = velk::InputFormat::toml; break;
        case 4: request.input_format = velk::InputFormat::ndjson; break;
    }
    request.flat = selector & 0x40;
    request.allow_missing = selector & 0x80;
    request.pretty = (selector / 30) & 1;
    auto result = velk::run_projection(request);
    if (result.ok() && !velk::is_valid_utf8(result.value())) __builtin_trap();
    return 0;
}
