// A whole projection run. For NDJSON input, the run over the same lines taken piece by piece, each
// piece split across two threads, must end the same way. Byte 0 picks the output format (value % 6)
// and the input format ((value / 6) % 5, 0 meaning detect); the low three bits of byte 1 are the
// flat, allow-missing and pretty switches, so every combination is reachable. Then the paths
// argument up to the first line feed, and the rest is the document.
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "formats/json/json.h"
#include "output/render.h"
#include "resources/memory_budget.h"
#include "run/run_ndjson.h"
#include "run/run_projection.h"
#include "text/utf8.h"

static void reads_as_json(std::string_view text) {
    auto value = velk::read_json(text);
    if (!value.ok() && value.error().message.rfind("recursion limit exceeded", 0) != 0) __builtin_trap();
}

// The NDJSON run over the request's input in pieces of one line, each split across two threads
// where it can be; absent when the paths do not parse (the run fails before reading any line).
static std::optional<velk::Result<std::string>> run_in_pieces(const velk::ProjectionRequest& request) {
    auto paths = velk::parse_paths(request.paths);
    if (!paths.ok()) return std::nullopt;
    const velk::Selection selection = velk::build_selection(paths.value());
    const auto format = velk::resolve_output_format(request.output_format, velk::InputFormat::ndjson);
    velk::NdjsonRun run(request, paths.value(), selection, format, velk::ResourcePlan{},
                        request.input.size());
    std::string_view rest = request.input;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        const size_t length = end == std::string_view::npos ? rest.size() : end + 1;
        run.take(rest.substr(0, length), 0);
        rest.remove_prefix(length);
    }
    return run.finish();
}

static bool same_outcome(const velk::Result<std::string>& a, const velk::Result<std::string>& b) {
    if (a.ok() != b.ok()) return false;
    if (a.ok()) return a.value() == b.value();
    return a.error().kind == b.error().kind && velk::message_text(a.error()) == velk::message_text(b.error());
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // What YAML aliases replay stays far below the fuzzer's memory limit; past it, a run fails as
    // out of memory, as it does past its budget.
    velk::limit_run_memory_budget(uint64_t{64} << 20);
    return 0;
}

static int run_checked(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        return run_checked(data, size);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

static int run_checked(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t formats = data[0];
    const uint8_t switches = data[1];
    std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    if (!velk::is_valid_utf8(rest)) return 0;
    size_t newline = rest.find('\n');
    if (newline == std::string_view::npos) return 0;

    velk::ProjectionRequest request;
    request.paths = rest.substr(0, newline);
    request.input = rest.substr(newline + 1);
    static constexpr velk::OutputFormat kOutputs[] = {velk::OutputFormat::auto_,  velk::OutputFormat::json,
                                                      velk::OutputFormat::yaml,   velk::OutputFormat::toml,
                                                      velk::OutputFormat::ndjson, velk::OutputFormat::raw};
    request.output_format = kOutputs[formats % 6];
    switch ((formats / 6) % 5) {
        case 0:
            break;  // detect
        case 1:
            request.input_format = velk::InputFormat::json;
            break;
        case 2:
            request.input_format = velk::InputFormat::yaml;
            break;
        case 3:
            request.input_format = velk::InputFormat::toml;
            break;
        case 4:
            request.input_format = velk::InputFormat::ndjson;
            break;
    }
    request.flat = switches & 1;
    request.allow_missing = switches & 2;
    request.pretty = switches & 4;
    auto result = velk::run_projection(request);
    if (request.input_format == velk::InputFormat::ndjson) {
        auto pieces = run_in_pieces(request);
        if (pieces && !same_outcome(result, *pieces)) __builtin_trap();
    }
    if (!result.ok()) return 0;
    if (!velk::is_valid_utf8(result.value())) __builtin_trap();
    // JSON output, and every NDJSON line, must read back; only YAML's one extra level of nesting
    // may exceed the JSON reader's limit.
    std::string_view out = result.value();
    if (request.output_format == velk::OutputFormat::json) {
        reads_as_json(out);
    } else if (request.output_format == velk::OutputFormat::ndjson) {
        while (!out.empty()) {
            size_t end = out.find('\n');
            reads_as_json(out.substr(0, end));
            out = end == std::string_view::npos ? std::string_view() : out.substr(end + 1);
        }
    }
    return 0;
}
