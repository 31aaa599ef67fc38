#include "run/run_ndjson.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "select/selection.h"

namespace velk {
namespace {

// What a run needs beside its input, kept for as long as the run refers to it.
struct RunSetup {
    RunSetup(std::string_view paths_text, bool allow_missing)
        : paths(parse_paths(paths_text).value()), selection(build_selection(paths)) {
        request.paths = paths_text;
        request.allow_missing = allow_missing;
        request.input_format = InputFormat::ndjson;
    }
    std::vector<Dotpath> paths;
    Selection selection;
    ProjectionRequest request;
};

// Hands `take` the input in pieces of `lines_per_piece` lines.
template <class Take>
void for_each_piece(std::string_view input, size_t lines_per_piece, Take take) {
    size_t start = 0;
    while (start < input.size()) {
        size_t end = start;
        for (size_t n = 0; n < lines_per_piece && end < input.size(); ++n) {
            const size_t line_feed = input.find('\n', end);
            end = line_feed == std::string_view::npos ? input.size() : line_feed + 1;
        }
        take(input.substr(start, end - start));
        start = end;
    }
}

// The outcome as one comparable text: the output, or "kind: message".
std::string run_with_split(std::string_view input, std::string_view paths_text, OutputFormat format,
                           bool allow_missing, size_t min_split_size) {
    RunSetup setup(paths_text, allow_missing);
    setup.request.input = input;
    Result<std::string> result =
        run_ndjson(setup.request, setup.paths, setup.selection, format, ResourcePlan{}, min_split_size);
    if (!result) return std::string(kind_name(result.error().kind)) + ": " + message_text(result.error());
    return result.value();
}

// The same run with the input handed over in pieces of `lines_per_piece` lines, each piece split
// across two threads from `min_split_size` bytes on.
std::string run_in_pieces(std::string_view input, std::string_view paths_text, OutputFormat format,
                          bool allow_missing, size_t lines_per_piece, size_t min_split_size) {
    RunSetup setup(paths_text, allow_missing);
    NdjsonRun run(setup.request, setup.paths, setup.selection, format, ResourcePlan{}, input.size());
    for_each_piece(input, lines_per_piece, [&](std::string_view piece) {
        int meanwhile_calls = 0;
        run.take(piece, min_split_size, [&] { ++meanwhile_calls; });
        EXPECT_EQ(meanwhile_calls, 1);
    });
    Result<std::string> result = run.finish();
    if (!result) return std::string(kind_name(result.error().kind)) + ": " + message_text(result.error());
    return result.value();
}

// Splitting the input in two and running the parts on two threads, or taking it in pieces, must
// not change any outcome: the output, which failure wins (a refused line anywhere before any
// other failure, otherwise the first by line) and the line numbers in messages.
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
                    for (size_t lines_per_piece : {1u, 2u, 3u}) {
                        for (size_t min_split_size : {size_t{0}, SIZE_MAX}) {
                            EXPECT_EQ(run_in_pieces(input, paths, format, allow_missing, lines_per_piece,
                                                    min_split_size),
                                      whole);
                        }
                    }
                }
            }
        }
    }
}

// The run over a file read in pieces: the outcome of the run over the whole text, except that a
// failure of the input itself, wherever it sits, comes before everything else.
TEST(RunNdjson, RunOverPiecesOfAFile) {
    char pattern[] = "/tmp/velk_run_ndjson_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string path = std::string(pattern) + "/in.ndjson";
    const auto run_file = [&](const std::string& content, std::string_view paths_text) {
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
        Result<LinePieces> pieces = LinePieces::open(path, 7);
        EXPECT_TRUE(pieces.ok());
        ProjectionRequest request;
        request.paths = paths_text;
        request.input_format = InputFormat::ndjson;
        Result<std::string> result = run_ndjson_pieces(request, pieces.value());
        if (!result) return std::string(kind_name(result.error().kind)) + ": " + message_text(result.error());
        return result.value();
    };
    std::string many;
    for (int i = 0; i < 300; ++i)
        many += "{\"a\":" + std::to_string(i) + ",\"b\":[" + std::to_string(i) + "]}\n";
    for (const std::string& content : {many, many + "{\"a\" 1}\n" + many, many + "{\"b\":0}\n" + many}) {
        for (const char* paths : {".a", ".b[0],.a", "."}) {
            EXPECT_EQ(run_file(content, paths),
                      run_with_split(content, paths, OutputFormat::ndjson, false, SIZE_MAX));
        }
    }
    const std::string not_utf8 = "io: could not read input: stream did not contain valid UTF-8";
    EXPECT_EQ(run_file("{\"a\" 1}\n" + many + "\"\xFF\"\n", ".a"), not_utf8);
    // A path that does not parse fails only once the input is found sound.
    EXPECT_EQ(run_file(many + "\"\xFF\"\n", ".a["), not_utf8);
    EXPECT_EQ(run_file(many, ".a["),
              "path_syntax: invalid dotpath \".a[\": expected an index, '[]' or a quoted key");
    std::remove(path.c_str());
    rmdir(pattern);
}

}  // namespace
}  // namespace velk

namespace velk {
namespace {

// The outcome as comparable text: the output, or the failure's kind, message and position.
std::string outcome_text(Result<std::string>& result) {
    if (result) return result.value();
    const AppError& error = result.error();
    std::string text = std::string(kind_name(error.kind)) + ": " + message_text(error);
    if (error.position) {
        text += " @ line " + std::to_string(error.position->line) + ", column " +
                std::to_string(error.position->column) + ", byte " + std::to_string(error.position->offset);
    }
    return text;
}

// The outcome of one run as comparable text. `parts` 0 runs the reference: every piece whole, on
// this thread; otherwise each piece is cut into `parts` parts on as many threads.
std::string run_in_parts(std::string_view input, std::string_view paths_text, OutputFormat format,
                         bool allow_missing, size_t lines_per_piece, unsigned parts) {
    RunSetup setup(paths_text, allow_missing);
    NdjsonRun run(setup.request, setup.paths, setup.selection, format, ResourcePlan{}, input.size());
    run.force_parts(parts == 0 ? 1 : parts);
    for_each_piece(input, lines_per_piece,
                   [&](std::string_view piece) { run.take(piece, parts == 0 ? SIZE_MAX : 0); });
    Result<std::string> result = run.finish();
    return outcome_text(result);
}

// Lines of several shapes, blank ones and carriage returns among them, so that parts differ in
// size and line count.
std::vector<std::string> sound_lines(size_t count) {
    std::vector<std::string> lines;
    for (size_t i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        switch (i % 5) {
            case 0:
                lines.push_back("{\"a\":" + n + ",\"b\":{\"c\":\"s" + n + "\"}}");
                break;
            case 1:
                lines.push_back("{\"b\":{\"c\":" + n + ",\"d\":[1,2]},\"a\":\"x" + n + "\"}\r");
                break;
            case 2:
                lines.push_back("");
                break;
            case 3:
                lines.push_back("  {\"a\":null,\"b\":{\"c\":true},\"pad\":\"" + std::string(i, 'p') + "\"}");
                break;
            case 4:
                lines.push_back("{\"a\":-" + n + ".5,\"b\":{\"c\":[" + n + "]}}");
                break;
        }
    }
    return lines;
}

std::string join_lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// Every line, in turn, made into a failure of each kind, alone or beside a second failure: however
// many parts the pieces are cut into, the output and the failure chosen (its kind, its message and
// the line number in it) are those of the run on one thread.
TEST(RunNdjson, PartsOnManyThreadsMatchOneThread) {
    struct Failure {
        const char* name;
        const char* line;
    };
    const Failure failures[] = {
        {"refused line", "{\"a\":1,}"},
        {"cut short", "{\"a\":[1,2"},
        {"missing path", "{\"z\":1}"},
        {"type failure", "{\"a\":1,\"b\":[1]}"},
        {"raw refuses an object", "{\"a\":{\"k\":1},\"b\":{\"c\":2}}"},
    };
    // Two pieces: the first cut into as many as 16 parts, the second numbering its lines on.
    constexpr size_t kLines = 24;
    constexpr size_t kLinesPerPiece = 17;
    const std::vector<std::string> sound = sound_lines(kLines);
    std::vector<std::string> inputs = {join_lines(sound)};
    for (const Failure& failure : failures) {
        for (size_t at = 0; at < kLines; ++at) {
            std::vector<std::string> lines = sound;
            lines[at] = failure.line;
            inputs.push_back(join_lines(lines));
            // A second failure of another kind further on: which of the two wins must not change.
            if (at + 5 < kLines) {
                lines[at + 5] =
                    std::string_view(failure.line) == failures[0].line ? failures[2].line : failures[0].line;
                inputs.push_back(join_lines(lines));
            }
        }
    }
    for (const std::string& input : inputs) {
        for (OutputFormat format : {OutputFormat::ndjson, OutputFormat::raw, OutputFormat::json}) {
            for (bool allow_missing : {false, true}) {
                const std::string one = run_in_parts(input, ".a,.b.c", format, allow_missing, SIZE_MAX, 0);
                for (unsigned parts : {1U, 2U, 3U, 4U, 7U, 16U}) {
                    SCOPED_TRACE(input + " | " + std::string(output_format_name(format)) +
                                 (allow_missing ? " | missing ok" : "") + " | " + std::to_string(parts) +
                                 " parts");
                    EXPECT_EQ(run_in_parts(input, ".a,.b.c", format, allow_missing, kLinesPerPiece, parts),
                              one);
                }
            }
        }
    }
}

// Lines selected by one chain of keys and written as NDJSON are written from what the read
// plucked; every other line is read in full. With failures of each kind in any line, the outcome
// is that of a run that reads every line in full, on one thread or on many.
TEST(RunNdjson, PluckedLinesMatchFullReads) {
    const char* changes[] = {
        "{\"b\":{\"c\":1,}}",                         // refused line
        "{\"b\":{\"d\":1}}",                          // missing key
        "{\"b\":[{\"c\":1}]}",                        // not an object along the chain
        "{\"b\":{\"c\":1},\"b\":{\"c\":\"later\"}}",  // the later member wins
        "{\"b\":{\"c\":1},\"b\":{\"d\":2}}",          // even one without the key
        "{\"b\":{\"c\":\"a\\/b\\u0041\\\"\"}}",       // escapes written otherwise
    };
    const auto run = [](const std::string& input, const char* paths, bool allow_missing, unsigned parts,
                        bool full_reads) {
        RunSetup setup(paths, allow_missing);
        NdjsonRun ndjson(setup.request, setup.paths, setup.selection, OutputFormat::ndjson, ResourcePlan{},
                         input.size());
        ndjson.force_parts(parts);
        if (full_reads) ndjson.force_full_reads();
        for_each_piece(input, 9,
                       [&](std::string_view piece) { ndjson.take(piece, parts == 1 ? SIZE_MAX : 0); });
        Result<std::string> result = ndjson.finish();
        return outcome_text(result);
    };
    constexpr size_t kLines = 20;
    const std::vector<std::string> sound = sound_lines(kLines);
    std::vector<std::string> inputs = {join_lines(sound)};
    for (const char* change : changes) {
        for (size_t at = 0; at < kLines; at += 3) {
            std::vector<std::string> lines = sound;
            lines[at] = change;
            inputs.push_back(join_lines(lines));
        }
    }
    for (const std::string& input : inputs) {
        for (const char* paths : {".b.c", ".a"}) {
            for (bool allow_missing : {false, true}) {
                const std::string full = run(input, paths, allow_missing, 1, true);
                for (unsigned parts : {1U, 3U}) {
                    SCOPED_TRACE(input + " | " + paths + (allow_missing ? " | missing ok" : "") + " | " +
                                 std::to_string(parts) + " parts");
                    EXPECT_EQ(run(input, paths, allow_missing, parts, false), full);
                }
            }
        }
    }
}

// A file read in small pieces, each cut into three parts for each thread of the plan: bytes that
// are not UTF-8 anywhere fail the run as an input failure, before a refused line in any part.
TEST(RunNdjson, PiecesOfAFileOnManyThreads) {
    char pattern[] = "/tmp/velk_run_ndjson_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string path = std::string(pattern) + "/in.ndjson";
    const auto run_file = [&](const std::string& content, unsigned threads) {
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
        Result<LinePieces> pieces = LinePieces::open(path, 300);
        EXPECT_TRUE(pieces.ok());
        ProjectionRequest request;
        request.paths = ".a";
        request.input_format = InputFormat::ndjson;
        ResourcePlan plan;
        plan.threads = threads;
        plan.ndjson_split_size = threads == 1 ? SIZE_MAX : 0;
        // More parts than threads: each thread takes the next part as it comes free.
        plan.ndjson_parts = 3 * threads;
        request.plan = plan;
        Result<std::string> result = run_ndjson_pieces(request, pieces.value());
        return outcome_text(result);
    };
    constexpr size_t kLines = 30;
    const std::vector<std::string> sound = sound_lines(kLines);
    std::vector<std::string> inputs = {join_lines(sound)};
    for (size_t at = 0; at < kLines; ++at) {
        std::vector<std::string> lines = sound;
        lines[at] = "{\"a\":\"\xC3\x28\"}";
        inputs.push_back(join_lines(lines));
        // A refused line before it, in the same piece or an earlier one.
        for (size_t before : {size_t{1}, size_t{9}}) {
            if (at < before) continue;
            std::vector<std::string> both = lines;
            both[at - before] = "{\"a\" 1}";
            inputs.push_back(join_lines(both));
        }
        lines = sound;
        lines[at] = "{\"a\" 1}";
        inputs.push_back(join_lines(lines));
    }
    const std::string not_utf8 = "io: could not read input: stream did not contain valid UTF-8";
    for (const std::string& input : inputs) {
        const std::string one = run_file(input, 1);
        if (input.find('\xC3') != std::string::npos) {
            EXPECT_EQ(one, not_utf8);
        }
        for (unsigned threads : {2U, 3U, 4U, 7U, 16U}) {
            SCOPED_TRACE(input + " | " + std::to_string(threads) + " threads");
            EXPECT_EQ(run_file(input, threads), one);
        }
    }
    std::remove(path.c_str());
    rmdir(pattern);
}

}  // namespace
}  // namespace velk
