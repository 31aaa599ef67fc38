#include "run/run_ndjson.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "select/selection.h"

namespace velk {
namespace {

// The outcome as one comparable text: the output, or "kind: message".
std::string run_with_split(std::string_view input, std::string_view paths_text, OutputFormat format,
                           bool allow_missing, size_t min_split_size) {
    Result<std::vector<Dotpath>> paths = parse_paths(paths_text);
    EXPECT_TRUE(paths.ok());
    const Selection selection = build_selection(paths.value());
    ProjectionRequest request;
    request.input = input;
    request.paths = paths_text;
    request.allow_missing = allow_missing;
    request.input_format = InputFormat::ndjson;
    Result<std::string> result = run_ndjson(request, paths.value(), selection, format, min_split_size);
    if (!result) return std::string(kind_name(result.error().kind)) + ": " + message_text(result.error());
    return result.value();
}

// Splitting the input in two and running the parts on two threads must not change any outcome:
// the output, which failure wins (a refused line anywhere before any other failure, otherwise the
// first by line) and the line numbers in messages.
TEST(RunNdjson, SplitRunsMatchTheLineByLineRun) {
    const char* inputs[] = {
        "",
        "{\"a\":1}",
        "{\"a\":1}\n{\"a\":2}\n{\"a\":3}\n{\"a\":4}\n",
        "{\"a\":1}\n\n\r\n{\"a\":\"x\"}\r\n  \n{\"a\":[1]}\n{\"a\":null}",
        "{\"a\":1}\n{\"a\":2}\n{\"b\":3}\n{\"a\":4}\n",                // missing late
        "{\"b\":1}\n{\"a\":2}\n{\"a\":3}\n{\"c\":4}\n",                // missing early and late
        "{\"a\":1}\n{\"a\":2}\n{\"a\":3}\n{\"a\" 4}\n",                // refused line late
        "{\"b\":1}\n{\"a\":2}\n{\"a\":3}\n[1,]\n",                     // missing early, refused late
        "{\"a\":1\n{\"a\":2}\n{\"a\":3}\n{\"a\":}\n",                  // refused early and late
        "{\"a\":1}\n\n\n\n\n\n{\"a\":2}\n{\"a\":3}\n{oops\n",          // blank lines before the split
        "{\"a\":{\"k\":1}}\n{\"a\":2}\n{\"a\":[3]}\n{\"a\":\"t\"}\n",  // raw refuses non-scalars
    };
    const char* path_sets[] = {".a", ".a,.b", "."};
    for (const char* input : inputs) {
        for (const char* paths : path_sets) {
            for (OutputFormat format : {OutputFormat::ndjson, OutputFormat::raw, OutputFormat::json}) {
                for (bool allow_missing : {false, true}) {
                    SCOPED_TRACE(std::string(input) + " | " + paths + " | " +
                                 std::string(output_format_name(format)) +
                                 (allow_missing ? " | missing ok" : ""));
                    const std::string whole = run_with_split(input, paths, format, allow_missing, SIZE_MAX);
                    // Split size 0 splits every input that has a line feed past its middle.
                    EXPECT_EQ(run_with_split(input, paths, format, allow_missing, 0), whole);
                }
            }
        }
    }
}

}  // namespace
}  // namespace velk
