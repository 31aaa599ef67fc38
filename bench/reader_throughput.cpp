// Reader throughput on one input file, outside the command line:
//   velk_reader_throughput FILE MODE [REPEAT]
// MODE: read (input acquisition only), validate (is_json), json (build all), json-filter (build
// .items[].metadata.name and .items[].spec.replicas), ndjson, ndjson-filter (build .level).
// Prints the best of REPEAT runs (default 3) in MB/s, MB being 10^6 bytes, by wall-clock time and
// by the process's CPU time (steadier on a shared machine). Generate inputs with
// python3 ../shared/bench/gen.py /tmp/velkdata --only big.json,big.ndjson
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "formats/json/json.h"
#include "formats/ndjson/ndjson.h"
#include "input/read_input.h"

namespace {

velk::BuildFilter whole() {
    velk::BuildFilter f;
    f.whole = true;
    return f;
}

velk::BuildFilter items_name_and_replicas() {
    velk::BuildFilter metadata;
    metadata.keys.emplace_back("name", whole());
    velk::BuildFilter replicas_route;
    replicas_route.keys.emplace_back("replicas", whole());
    velk::BuildFilter item;
    item.keys.emplace_back("metadata", std::move(metadata));
    item.keys.emplace_back("spec", std::move(replicas_route));
    velk::BuildFilter items;
    items.each = std::make_unique<velk::BuildFilter>(std::move(item));
    velk::BuildFilter root;
    root.keys.emplace_back("items", std::move(items));
    return root;
}

velk::BuildFilter level_only() {
    velk::BuildFilter root;
    root.keys.emplace_back("level", whole());
    return root;
}

double cpu_seconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Reads every NDJSON line as the binary does, one after another; false on a bad line.
bool read_lines(std::string_view text, const velk::BuildFilter* filter) {
    velk::NdjsonScratch scratch;
    velk::NdjsonLines lines(text);
    while (auto line = lines.next()) {
        if (!velk::read_ndjson_line(*line, scratch, filter).ok()) return false;
    }
    return true;
}

// Runs one pass; false on a reader failure.
bool run_once(const std::string& path, const std::string& mode) {
    auto input = velk::read_input(path);
    if (!input) {
        std::fprintf(stderr, "%s\n", velk::message_text(input.error()).c_str());
        return false;
    }
    std::string_view text = input.value().view();
    if (mode == "read") return true;
    if (mode == "validate") return velk::is_json(text);
    if (mode == "json") return velk::read_json(text).ok();
    if (mode == "json-filter") {
        velk::BuildFilter filter = items_name_and_replicas();
        return velk::read_json(text, &filter).ok();
    }
    if (mode == "ndjson") return read_lines(text, nullptr);
    if (mode == "ndjson-filter") {
        velk::BuildFilter filter = level_only();
        return read_lines(text, &filter);
    }
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FILE MODE [REPEAT]\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1];
    const std::string mode = argv[2];
    const int repeat = argc > 3 ? std::atoi(argv[3]) : 3;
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
        if (!run_once(path, mode)) {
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
