/*
 * Checks whole projection runs from request to output text, and which failure is reported when
 * several are possible. A table row becomes a request, the result is flattened to one string, and
 * that string is compared with the row's text. JSON rows also run over a temporary file that
 * arrives in small pieces and must give the same string as the run over memory. Other tests look
 * at what the run does with the input's own pages and at failures found while reading. The input's
 * bytes, file and pages belong to the test and must stay alive until the run has returned.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "document/tree_memory.h"
#include "input/arriving_input.h"
#include "input/read_document.h"
#include "run/run_projection.h"

namespace velk {
namespace {

// The three flags come last and have defaults, so a row may end after its expected text. An empty
// `from` leaves the format to be detected. Failures share one field with ordinary output, told
// apart only by their text.
struct RunCase {
    const char* name;
    const char* paths;
    const char* input;
    std::optional<InputFormat> from;
    OutputFormat output;
    const char* expected;  // the output text, or "kind: message"
    bool flat = false;
    bool allow_missing = false;
    bool pretty = false;
};

// The request of a case, with its input still to be given.
ProjectionRequest request_of(const RunCase& c, bool leave_trees_to_exit) {
    // run_text attaches bytes in memory to this request and run_arriving a file, so both run with
    // the same options.
    ProjectionRequest request;
    request.paths = c.paths;
    request.input_format = c.from;
    request.output_format = c.output;
    request.flat = c.flat;
    request.allow_missing = c.allow_missing;
    request.pretty = c.pretty;
    request.leave_trees_to_exit = leave_trees_to_exit;
    return request;
}

// The output text, or "kind: message".
std::string outcome_text(const Result<std::string>& result) {
    // The failure branch comes first because a failed result has no value to return. Putting the
    // kind in front lets one comparison check kind and message together, as in "path_not_found:
    // path .nosuch not found".
    if (!result) return std::string(kind_name(result.error().kind)) + ": " + message_text(result.error());
    return result.value();
}

// The input is overwritten when the run says it is done with it, so a result that still points
// into the input shows up as changed bytes.
std::string run_text(const RunCase& c, bool leave_trees_to_exit = false) {
    // A copy of the row's text, because the callback below overwrites it while the row is needed
    // again for later runs.
    std::string input = c.input;
    int done_calls = 0;
    ProjectionRequest request = request_of(c, leave_trees_to_exit);
    request.input = input;
    // The callback refers to `input` and `done_calls`, so both must outlive the run. The byte 0xFF
    // occurs nowhere in UTF-8 text, so output that still points into the input cannot match the
    // expected text by chance.
    request.input_done = [&] {
        ++done_calls;
        std::fill(input.begin(), input.end(), '\xff');
    };
    Result<std::string> result = run_projection(request);
    // Zero calls are accepted, as a run may fail before it is done with any input; two calls are
    // not. The result is turned into text after the run, and so after any overwriting.
    EXPECT_LE(done_calls, 1) << c.name;
    return outcome_text(result);
}

// A file that holds `content` for as long as it lives.
class TempFile {
public:
    // mkstemp writes the chosen name over the six X's, so the pattern has to be a writable array
    // and is copied to `path_` afterwards. The checks are EXPECT ones because gtest's ASSERT
    // macros return from the function and cannot be used in a constructor.
    explicit TempFile(std::string_view content) {
        char pattern[] = "/tmp/velk_run_XXXXXX";
        const int fd = mkstemp(pattern);
        EXPECT_GE(fd, 0);
        path_ = pattern;
        EXPECT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
        close(fd);
    }
    ~TempFile() { unlink(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The run over a JSON file holding `content` that a second thread reads in pieces of three bytes
// while the document is parsed, or that the parsing thread reads so as it goes.
std::string run_arriving(const RunCase& c, std::string_view content, bool leave_trees_to_exit = false,
                         Arrival how = Arrival::on_thread) {
    // Declared first so that it is destroyed last: the opened input goes away before the file's
    // name is removed.
    TempFile file(content);
    auto opened = ArrivingInput::open(file.path(), 0, 3, how);
    // This text equals no expected outcome, so a failed open, or one that gave no input, shows up
    // as a failed comparison instead of a null dereference.
    if (!opened || opened.value() == nullptr) return "not read on a second thread";
    ArrivingInput& input = *opened.value();
    ProjectionRequest request = request_of(c, leave_trees_to_exit);
    request.arriving = &input;
    // Plays the part of the overwriting in run_text: the output is turned into text only after the
    // run, and so after this release.
    request.input_done = [&input] { input.release(); };
    request.input_format = InputFormat::json;
    return outcome_text(run_projection(request));
}

constexpr auto json = InputFormat::json;
constexpr auto ndjson = InputFormat::ndjson;
constexpr auto yaml = InputFormat::yaml;
constexpr auto toml = InputFormat::toml;

// The rows fix which failure wins: a bad path before a bad input, an unreadable line before a
// failed selection, and a failed selection before a value raw output refuses. For example,
// `.o,.nosuch` over {"o":{}} meets the object first but reports the missing path.
TEST(RunProjection, Table) {
    const RunCase cases[] = {
        {"paths are parsed before the input", ".a[", "{bad", json, OutputFormat::auto_,
         "path_syntax: invalid dotpath \".a[\": expected an index, '[]' or a quoted key"},
        {"empty paths before the input", " ", "{bad", json, OutputFormat::auto_,
         "path_syntax: invalid dotpath \" \": no paths given"},
        {"structured json", ".a.b,.c", R"({"a":{"b":1,"x":2},"c":[true],"d":0})", json, OutputFormat::auto_,
         R"({"a":{"b":1},"c":[true]})"},
        {"pretty json", ".c", R"({"c":[1]})", json, OutputFormat::json, "{\n  \"c\": [\n    1\n  ]\n}", false,
         false, true},
        {"detected when not given", ".a", R"({"a":1})", std::nullopt, OutputFormat::auto_, R"({"a":1})"},
        {"flat document", ".a.b,.c[]", R"({"a":{"b":1},"c":[1,2]})", json, OutputFormat::json,
         R"({"b":1,"c":[1,2]})", true},
        {"json input, ndjson output: one line per element", ".items[]", R"({"items":[1,"x",{"k":null}]})",
         json, OutputFormat::ndjson, "1\n\"x\"\n{\"k\":null}"},
        {"raw lines", ".a,.b,.c", R"({"a":"x","b":null,"c":1.0})", json, OutputFormat::raw, "x\nnull\n1.0"},
        {"raw empty strings are lines", ".a,.b,.a", R"({"a":"","b":"y"})", json, OutputFormat::raw, "\ny\n"},
        {"raw refuses the second path's object", ".a,.o", R"({"a":1,"o":{}})", json, OutputFormat::raw,
         "raw_non_scalar: raw output requires scalar values, but .o is an object"},
        {"selection failure wins over an earlier refused line", ".o,.nosuch", R"({"o":{}})", json,
         OutputFormat::raw, "path_not_found: path .nosuch not found"},
        {"allow missing skipping everything prints nothing", ".x,.y", R"({"a":1})", json, OutputFormat::raw,
         "", false, true},
        {"ndjson auto output streams every value", ".a,.b", "{\"a\":1,\"b\":2}\n{\"a\":3,\"b\":4}\n", ndjson,
         OutputFormat::auto_, "1\n2\n3\n4"},
        {"flat is ignored when streaming", ".a.b", "{\"a\":{\"b\":1}}\n", ndjson, OutputFormat::auto_, "1",
         true},
        {"ndjson, zero documents, auto", ".a", "", ndjson, OutputFormat::auto_, ""},
        {"ndjson, zero documents, json", ".a", "\n  \n", ndjson, OutputFormat::json, "[]"},
        {"ndjson, one document unwrapped", ".a", "{\"a\":1,\"b\":2}\n", ndjson, OutputFormat::json,
         R"({"a":1})"},
        {"ndjson, two documents as an array", ".a", "{\"a\":1}\n{\"a\":2}", ndjson, OutputFormat::json,
         R"([{"a":1},{"a":2}])"},
        {"ndjson, two documents cannot be toml", ".a", "{\"a\":1}\n{\"a\":2}", ndjson, OutputFormat::toml,
         "serialize: cannot serialize result as toml: TOML root must be a table, but the result is an array"},
        {"ndjson, allow missing drops lines", ".a", "{\"a\":1}\n{\"b\":2}\n{\"a\":3}", ndjson,
         OutputFormat::raw, "1\n3", false, true},
        {"a projection failure in the second document leaves no output", ".a", "{\"a\":1}\n{\"b\":2}\n",
         ndjson, OutputFormat::auto_, "path_not_found: path .a not found; nearest existing: b"},
        {"the first projection failure is reported", ".a", "{\"a\":1}\n[]\n{\"b\":2}\n", ndjson,
         OutputFormat::json, "type_mismatch: path .a: expected an object but found an array"},
        {"a bad line after a projection failure wins", ".a", "{\"b\":1}\n{\"a\":2}\n{oops\n", ndjson,
         OutputFormat::auto_, "parse: could not parse input as ndjson: line 3: "},
        {"a bad line after a refused raw line wins", ".a", "{\"a\":[]}\n\n{oops\n", ndjson, OutputFormat::raw,
         "parse: could not parse input as ndjson: line 3: "},
        // Readers leave out the members no path wants; the nearest names still come from all of them.
        {"json: nearest names among unwanted members", ".metadata.nme,.spec",
         R"({"metadata":{"name":"x"},"spec":1})", json, OutputFormat::auto_,
         "path_not_found: path .metadata.nme not found; nearest existing: name"},
        {"detected json: nearest names among unwanted members", ".metadata.nme",
         R"({"metadata":{"name":"x"}})", std::nullopt, OutputFormat::auto_,
         "path_not_found: path .metadata.nme not found; nearest existing: name"},
        {"yaml: nearest names among unwanted members", ".metadata.nme", "metadata:\n  name: x\n", yaml,
         OutputFormat::auto_, "path_not_found: path .metadata.nme not found; nearest existing: name"},
        {"toml: nearest names among unwanted tables", ".servr", "[server]\nport = 1\n", toml,
         OutputFormat::auto_, "path_not_found: path .servr not found; nearest existing: server"},
        {"flat: nearest names among unwanted members", ".a.b,.a.cc", R"({"a":{"b":1,"c":2}})", json,
         OutputFormat::json, "path_not_found: path .a.cc not found; nearest existing: c", true},
        {"ndjson: nearest names among unwanted members", ".m.nme",
         "{\"m\":{\"name\":1}}\n{\"m\":{\"x\":2}}\n", ndjson, OutputFormat::auto_,
         "path_not_found: path .m.nme not found; nearest existing: name"},
        {"a bad line after many good ones", ".a", "{\"a\":1}\n{\"a\":2}\n{\"a\":3}\n[", ndjson,
         OutputFormat::json, "parse: could not parse input as ndjson: line 4: "},
    };
    // Trees left to the exit are built in the tree region, a small one here so that some
    // blocks also fall back to the heap.
    reserve_tree_region(size_t{4} << 10, true);
    // Both passes expect the same texts, so an outcome may not depend on where the trees were
    // built.
    for (const bool leave_trees_to_exit : {false, true}) {
        for (const RunCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (leave_trees_to_exit ? ", trees left to exit" : ""));
            std::string got = run_text(c, leave_trees_to_exit);
            const std::string expected = c.expected;
            // `rfind` with position 0 can match only at the start, so this is a prefix test.
            // Cutting the outcome to the expected length pins the kind, the format and the line
            // number.
            if (expected.rfind("parse: ", 0) == 0) {
                // The reader's own description follows the line number.
                EXPECT_EQ(got.substr(0, expected.size()), expected);
            } else {
                EXPECT_EQ(got, expected);
            }
            // A JSON file read while it is parsed, on a second thread or on demand, runs alike.
            if (c.from == json && *c.input != '\0') {
                // Compared with the in-memory outcome and not with the row, so the full wording
                // has to agree. Rows naming another format stay out because run_arriving sets JSON
                // itself.
                EXPECT_EQ(run_arriving(c, c.input, leave_trees_to_exit), got);
                EXPECT_EQ(run_arriving(c, c.input, leave_trees_to_exit, Arrival::on_demand), got);
            }
        }
    }
}

// Each case runs twice over the same text: from a string that is kept, then from pages the run may
// discard. The outcomes must agree either way, and one page near the start then tells whether it
// was discarded.
TEST(RunProjection, ATomlTextIsGivenBackWhileReadOnlyWhereNothingReadsItAgain) {
    // Large enough for its first megabytes to go back while it is read.
    std::string text = "[server]\nport = 1\n";
    // Adds entries until the text holds at least 3 MiB (3,145,728 bytes); the counter gives each
    // its own name.
    for (int i = 0; text.size() < (size_t{3} << 20); ++i)
        text += "[[item]]\nname = \"item-" + std::to_string(i) + "\"\nsizes = [1, 2]\n";
    struct Case {
        const char* paths;
        OutputFormat output;
        bool flat;
        bool given_back;
    };
    const Case cases[] = {
        {".", OutputFormat::auto_, false, true},
        {".,.", OutputFormat::yaml, false, true},
        // A path that fails reads the text again for the nearest names; raw lines of the whole
        // document fail too, and a flat run is no document read once.
        {".servr", OutputFormat::auto_, false, false},
        {".,.servr", OutputFormat::auto_, false, false},
        {".", OutputFormat::raw, false, false},
        {".", OutputFormat::json, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paths);
        const RunCase run{"", c.paths, "", toml, c.output, "", c.flat};
        ProjectionRequest kept = request_of(run, false);
        kept.input = text;
        const std::string expected = outcome_text(run_projection(kept));

        // Discarded pages of a private anonymous mapping read as zeros when touched again, which
        // makes the discard visible below. The mapping has to stay until those bytes have been
        // compared.
        void* pages = mmap(nullptr, text.size(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(pages, MAP_FAILED);
        std::memcpy(pages, text.data(), text.size());
        ProjectionRequest disposable = request_of(run, false);
        disposable.input = std::string_view(static_cast<const char*>(pages), text.size());
        disposable.input_pages_disposable = true;
        EXPECT_EQ(outcome_text(run_projection(disposable)), expected);
        // The text contains no zero bytes, so bytes 4096 to 8191 can all be zero only if they were
        // discarded during the run.
        const bool zeroed = disposable.input.substr(4096, 4096) == std::string(4096, '\0');
        EXPECT_EQ(zeroed, c.given_back);
        munmap(pages, text.size());
    }
}

// 0xC3 opens a two-byte UTF-8 sequence that 0x28 cannot continue. The pair sits at bytes 7 and 8,
// so with pieces of three bytes it comes in the third piece, after a good start. Even the
// malformed path must give the io failure, so a path failure may not be reported before the read
// is known to have succeeded; with valid text it does appear.
TEST(RunProjection, AFailedReadOfAnArrivingInputComesFirst) {
    const RunCase bad_path{"", ".a[", "", json, OutputFormat::auto_, ""};
    const RunCase good_path{"", ".a", "", json, OutputFormat::auto_, ""};
    const std::string not_utf8 = "{\"a\":\n\"\xC3\x28\"}\n";
    for (const Arrival how : {Arrival::on_thread, Arrival::on_demand}) {
        for (const RunCase* c : {&bad_path, &good_path}) {
            EXPECT_EQ(run_arriving(*c, not_utf8, false, how),
                      "io: could not read input: stream did not contain valid UTF-8");
        }
        EXPECT_EQ(run_arriving(bad_path, "{\"a\":\n1}", false, how),
                  "path_syntax: invalid dotpath \".a[\": expected an index, '[]' or a quoted key");
    }
}

TEST(RunProjection, NdjsonLineFailuresReadAsTheReaderReportsThem) {
    // The run reads NDJSON line by line; its failures must be the whole-input reader's.
    for (const char* input :
         {"{oops", "{\"a\":1}\n\n[1,]\n", "{\"a\":1}\r\n\"x\" 2\n", "{\"b\":1}\n{\"a\":\"\\q\"}"}) {
        SCOPED_TRACE(input);
        Result<std::vector<Value>> read = read_document(input, InputFormat::ndjson);
        ASSERT_FALSE(read.ok());
        ProjectionRequest request;
        request.paths = ".a";
        request.input = input;
        request.input_format = InputFormat::ndjson;
        Result<std::string> run = run_projection(request);
        ASSERT_FALSE(run.ok());
        EXPECT_EQ(message_text(run.error()), message_text(read.error()));
    }
}

}  // namespace
}  // namespace velk
