// Reader throughput on one input file, outside the command line:
//   velk_reader_throughput FILE MODE [REPEAT] [PATHS]
// MODE: read (input acquisition only), validate (is_json), json (build all), json-filter (build
// what PATHS selects, which it needs: the standard queries' paths are in the shared benchmark
// suite's README), ndjson, ndjson-filter (build what PATHS selects, .level unless given), yaml and
// toml (build all).
// Prints the best of REPEAT runs (default 3) in MB/s, MB being 10^6 bytes, by wall-clock time and
// by the process's CPU time (steadier on a shared machine). Generate inputs with
// python3 ../shared/bench/gen.py /tmp/velkdata --only big.json,big.ndjson,big.yaml,big.toml
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "formats/json/json.h"
#include "formats/ndjson/ndjson.h"
#include "formats/toml/toml.h"
#include "formats/yaml/yaml.h"
#include "input/read_input.h"
#include "path/dotpath.h"
#include "select/selection.h"

namespace {

double cpu_seconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Reads every NDJSON line as the binary does, one after another; false on a bad line.
bool read_lines(std::string_view text, const velk::Selection* selection) {
    velk::NdjsonScratch scratch;
    velk::NdjsonLines lines(text);
    while (auto line = lines.next()) {
        if (!velk::read_ndjson_line(*line, scratch, selection).ok()) return false;
    }
    return true;
}

// Runs one pass; false on a reader failure. `selection` is the filter modes'.
bool run_once(const std::string& path, const std::string& mode, const velk::Selection* selection) {
    auto input = velk::read_input(path);
    if (!input) {
        std::fprintf(stderr, "%s\n", velk::message_text(input.error()).c_str());
        return false;
    }
    std::string_view text = input.value().view();
    if (mode == "read") return true;
    if (mode == "validate") return velk::is_json(text);
    if (mode == "json") return velk::read_json(text).ok();
    if (mode == "json-filter") return velk::read_json(text, selection).ok();
    if (mode == "ndjson") return read_lines(text, nullptr);
    if (mode == "ndjson-filter") return read_lines(text, selection);
    if (mode == "yaml") return velk::read_yaml(text).ok();
    if (mode == "toml") return velk::read_toml(text).ok();
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FILE MODE [REPEAT] [PATHS]\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1];
    const std::string mode = argv[2];
    const int repeat = argc > 3 ? std::atoi(argv[3]) : 3;
    std::optional<velk::Selection> selection;
    if (mode == "json-filter" || mode == "ndjson-filter") {
        const char* paths = argc > 4 ? argv[4] : mode == "ndjson-filter" ? ".level" : nullptr;
        if (paths == nullptr) {
            std::fprintf(stderr, "%s needs the PATHS it builds\n", mode.c_str());
            return 2;
        }
        auto parsed = velk::parse_paths(paths);
        if (!parsed) {
            std::fprintf(stderr, "%s\n", velk::message_text(parsed.error()).c_str());
            return 2;
        }
        selection.emplace(velk::build_selection(parsed.value()));
    }
    double megabytes = 0;
    {
        auto input = velk::read_input(path);
        if (!input) return 2;
        megabytes = static_cast<double>(input.value().view().size()) / 1e6;
    }
    double best_wall = 1e300;
    double best_cpu = 1e300;
    for (int i = 0; i < repeat; ++i) {
        const double cpu_start = cpu_seconds();
        auto start = std::chrono::steady_clock::now();
        if (!run_once(path, mode, selection ? &*selection : nullptr)) {
            std::fprintf(stderr, "reading failed\n");
            return 1;
        }
        std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        best_wall = std::min(best_wall, elapsed.count());
        best_cpu = std::min(best_cpu, cpu_seconds() - cpu_start);
    }
    std::printf("%s %s: %.1f MB, wall %.3f s = %.0f MB/s, cpu %.3f s = %.0f MB/s\n", path.c_str(),
                mode.c_str(), megabytes, best_wall, megabytes / best_wall, best_cpu, megabytes / best_cpu);
    return 0;
}
