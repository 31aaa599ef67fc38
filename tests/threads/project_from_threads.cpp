// Calls velk::api::project from several threads at once, on inputs large enough that each call
// also starts threads of its own (an NDJSON text parsed in parts on several threads, a JSON
// document written on two threads), and checks that every call gives the expected text or error. Run plainly
// it checks that concurrent calls do not disturb one another; run under ThreadSanitizer it also reports any
// data race among all those threads.
//
//     velk_project_from_threads [THREADS]     exit status 0 when every call gave what it should
#include <velk/velk.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// Large enough for a text to be split in two and for a document to be written on two threads.
constexpr int kNdjsonLines = 120000;
constexpr int kJsonItems = 60000;

struct Case {
    std::string name;
    std::string input;
    std::string paths;
    velk::api::Options options;
    // The output of a successful call, or, for a failing call, the error kind ...
    std::string output;
    std::string error_kind;
    // ... and a part its message must hold.
    std::string message_part;
};

std::string ndjson_line(int i) {
    return "{\"id\":" + std::to_string(i) + ",\"name\":\"item-" + std::to_string(i) +
           "\",\"tags\":[\"a\",\"b\"]}\n";
}

// Lines numbered from 1; those in `bad` are not JSON.
std::string ndjson_text(int lines, const std::vector<int>& bad) {
    std::string text;
    for (int i = 0; i < lines; ++i) {
        bool is_bad = false;
        for (int b : bad) is_bad = is_bad || b == i + 1;
        text += is_bad ? std::string("{\"id\":oops}\n") : ndjson_line(i);
    }
    return text;
}

std::string ids_one_per_line(int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) {
        if (i > 0) text += '\n';
        text += std::to_string(i);
    }
    return text;
}

std::string json_items(int items, bool with_names) {
    std::string text = "{\"items\":[";
    for (int i = 0; i < items; ++i) {
        if (i > 0) text += ',';
        text += "{\"id\":" + std::to_string(i);
        if (with_names) text += ",\"name\":\"item-" + std::to_string(i) + "\"";
        text += '}';
    }
    return text + "]}";
}

std::vector<Case> make_cases() {
    using velk::api::InputFormat;
    std::vector<Case> cases;
    cases.push_back({"ndjson split in two",
                     ndjson_text(kNdjsonLines, {}),
                     ".id",
                     {.from = InputFormat::ndjson},
                     ids_one_per_line(kNdjsonLines),
                     "",
                     ""});
    // A bad line in the later part is found by the second thread; one in each part is reported
    // as the first.
    cases.push_back({"ndjson, bad line late",
                     ndjson_text(kNdjsonLines, {kNdjsonLines - 10}),
                     ".id",
                     {.from = InputFormat::ndjson},
                     "",
                     "parse",
                     "line " + std::to_string(kNdjsonLines - 10) + ":"});
    cases.push_back({"ndjson, bad lines early and late",
                     ndjson_text(kNdjsonLines, {100, kNdjsonLines - 10}),
                     ".id",
                     {.from = InputFormat::ndjson},
                     "",
                     "parse",
                     "line 100:"});
    cases.push_back({"json written on two threads",
                     json_items(kJsonItems, true),
                     ".items[].id",
                     {.from = InputFormat::json},
                     json_items(kJsonItems, false),
                     "",
                     ""});
    // Small documents of the other readers, for what they share between calls.
    cases.push_back({"yaml", "a:\n  b: [1, 2]\n  c: x\n", ".a.b", {}, "{\"a\":{\"b\":[1,2]}}", "", ""});
    cases.push_back({"toml", "[a]\nb = 1\nc = \"x\"\n", ".a.c", {}, "{\"a\":{\"c\":\"x\"}}", "", ""});
    cases.push_back({"missing path", "{\"a\":1}", ".b", {}, "", "path_not_found", ""});
    return cases;
}

// An empty string when the call gave what the case expects, else what differs.
std::string check(const Case& c) {
    const velk::api::Outcome outcome = velk::api::project(c.input, c.paths, c.options);
    const std::string kind(velk::api::kind_name(outcome.error.kind));
    if (c.error_kind.empty()) {
        if (!outcome.ok()) return c.name + ": failed: " + kind + ": " + outcome.error.message;
        if (outcome.output != c.output) {
            return c.name + ": output of " + std::to_string(outcome.output.size()) +
                   " bytes differs from the " + std::to_string(c.output.size()) + " expected";
        }
        return "";
    }
    if (outcome.ok()) return c.name + ": succeeded, expected a failure of kind " + c.error_kind;
    if (kind != c.error_kind || outcome.error.message.find(c.message_part) == std::string::npos) {
        return c.name + ": failed with " + kind + ": " + outcome.error.message + "; expected " +
               c.error_kind + " with \"" + c.message_part + "\"";
    }
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    const int threads = argc > 1 ? std::atoi(argv[1]) : 4;
    if (threads < 1) {
        std::fprintf(stderr, "usage: velk_project_from_threads [THREADS]\n");
        return 2;
    }
    const std::vector<Case> cases = make_cases();
    // Each thread goes through the cases from a different start, so different readers overlap.
    constexpr int kRounds = 2;
    std::vector<std::vector<std::string>> failures(static_cast<size_t>(threads));
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t) {
        running.emplace_back([&cases, &failures, t] {
            for (size_t k = 0; k < kRounds * cases.size(); ++k) {
                const std::string failure = check(cases[(k + static_cast<size_t>(t)) % cases.size()]);
                if (!failure.empty()) failures[static_cast<size_t>(t)].push_back(failure);
            }
        });
    }
    for (std::thread& thread : running) thread.join();
    int failed = 0;
    for (int t = 0; t < threads; ++t) {
        for (const std::string& failure : failures[static_cast<size_t>(t)]) {
            std::fprintf(stderr, "thread %d: %s\n", t, failure.c_str());
            ++failed;
        }
    }
    if (failed > 0) return 1;
    std::printf("%d threads, %zu cases each %d times: every call gave the expected result\n", threads,
                cases.size(), kRounds);
    return 0;
}
