// The public library interface gives the same text and the same error facts as the command line.
#include <gtest/gtest.h>
#include <unistd.h>
#include <velk/velk.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "velk_version.h"

namespace {

using velk::api::ErrorKind;
using velk::api::InputFormat;
using velk::api::Options;
using velk::api::OutputFormat;

// Options left as {} detect the input format and write compact JSON.
struct SuccessCase {
    const char* input;
    const char* paths;
    Options options;
    const char* output;
};

TEST(PublicApi, ProjectsWithEachOption) {
    // With flat, each value is keyed by the last name of its path, so .p.q and .r.s give q and s
    // without their parents. For line-delimited input, .m gives the bare values, one per line,
    // where a single document keeps the objects leading down to the value. The expected texts end
    // without a line feed.
    const SuccessCase cases[] = {
        {R"({"b":{"c":1,"d":2},"a":0})", ".b.c", {}, R"({"b":{"c":1}})"},
        {"b:\n  c: 1\n  d: 2\n", ".b.c", {.output = OutputFormat::yaml}, "b:\n  c: 1"},
        {"[x]\ny = 1\n",
         ".x",
         {.from = InputFormat::toml, .pretty = true},
         "{\n  \"x\": {\n    \"y\": 1\n  }\n}"},
        {"{\"m\":\"a\"}\n{\"m\":\"b\"}\n", ".m", {}, "\"a\"\n\"b\""},
        {R"({"p":{"q":1},"r":{"s":2}})", ".p.q,.r.s", {.flat = true}, R"({"q":1,"s":2})"},
        {R"({"a":1})", ".a,.z", {.allow_missing = true}, R"({"a":1})"},
        {R"({"a":"x y"})", ".a", {.output = OutputFormat::raw}, "x y"},
        {R"({"a":1})", ".a", {.from = InputFormat::json, .output = OutputFormat::toml}, "a = 1"},
    };
    for (const auto& c : cases) {
        const auto outcome = velk::api::project(c.input, c.paths, c.options);
        // The message is streamed so that an unexpected failure explains itself in the test log.
        EXPECT_TRUE(outcome.ok()) << c.paths << ": " << outcome.error.message;
        EXPECT_EQ(outcome.output, c.output) << c.paths;
    }
}

struct FailureCase {
    const char* input;
    const char* paths;
    Options options;
    velk::api::ErrorKind kind;
    // In these rows a path that does not fit the document gives 1, input that does not parse gives
    // 2, and a malformed path or an output that cannot hold the value gives 3.
    int status;
    // nullptr leaves the wording open: the message is then only required not to be empty.
    const char* message;
    // Compared in each row, so an empty text asserts that no hint is given.
    const char* hint;
};

TEST(PublicApi, ReportsTheErrorFacts) {
    const FailureCase cases[] = {
        {R"({"spec":{"replicas":3}})",
         ".spec.replica",
         {},
         ErrorKind::path_not_found,
         1,
         "path .spec.replica not found; nearest existing: replicas",
         "set allow_missing to skip absent paths"},
        {R"({"a":1})",
         ".a[0]",
         {},
         ErrorKind::type_mismatch,
         1,
         "path .a[0]: expected an array but found a number",
         ""},
        {"{", ".a", {.from = InputFormat::json}, ErrorKind::parse, 2, nullptr, ""},
        {R"({"a":[1]})",
         ".a",
         {.output = OutputFormat::raw},
         ErrorKind::raw_non_scalar,
         3,
         "raw output requires scalar values, but .a is an array",
         "choose the json output to keep structure"},
        {R"({"a":1})", ".a..b", {}, ErrorKind::path_syntax, 3, nullptr, ""},
    };
    for (const auto& c : cases) {
        const auto outcome = velk::api::project(c.input, c.paths, c.options);
        EXPECT_FALSE(outcome.ok()) << c.paths;
        // A failed call hands back no partial output.
        EXPECT_EQ(outcome.output, "");
        EXPECT_EQ(outcome.error.kind, c.kind) << c.paths;
        EXPECT_EQ(outcome.error.exit_status, c.status) << c.paths;
        if (c.message != nullptr) {
            EXPECT_EQ(outcome.error.message, c.message) << c.paths;
        }
        EXPECT_FALSE(outcome.error.message.empty());
        EXPECT_EQ(outcome.error.hint, c.hint) << c.paths;
    }
}

TEST(PublicApi, VersionIsTheProgramVersion) {
    // The function, the program's constant, the macro string and the three numbers must agree, so
    // a version change has to reach all of them. The last check joins the numbers with dots, which
    // rules out a suffix in the string.
    EXPECT_EQ(velk::api::version(), velk::kProgramVersion);
    EXPECT_EQ(velk::api::version(), VELK_VERSION_STRING);
    EXPECT_EQ(std::string(VELK_VERSION_STRING), std::to_string(VELK_VERSION_MAJOR) + "." +
                                                    std::to_string(VELK_VERSION_MINOR) + "." +
                                                    std::to_string(VELK_VERSION_PATCH));
}

struct PositionCase {
    const char* input;
    InputFormat from;
    const char* place;  // as the message states it
    // Line, column and offset, in that order. Line and column count from 1; the offset counts
    // bytes of the whole input from 0, so it differs from the column after a multi-byte character
    // or on a later line.
    velk::api::Position position;
};

// The position's fields are the numbers the message states, and the offset is the byte they name.
TEST(PublicApi, ParseFailuresCarryTheirPosition) {
    const PositionCase cases[] = {
        {"{\"a\":\n  [1,}", InputFormat::json, " at line 2 column 6", {2, 6, 11}},
        {"{\"a\":1}\n{\"a\":\n",
         InputFormat::ndjson,
         "line 2: EOF while parsing a value at line 1 column 5",
         {2, 5, 12}},
        {"a = 1\nb = \"\xc3\xa9\" x\n", InputFormat::toml, "at line 2, column 9", {2, 9, 15}},
        // YAML columns count characters; the offset is of the ':' after "b\xc3\xa9".
        {"\xc3\xa9: [1\nb\xc3\xa9: 2\n",
         InputFormat::yaml,
         "expected ',' or ']' at line 2 column 3",
         {2, 3, 10}},
        {"\xef\xbb\xbf"
         "a: [1\nb: 2",
         InputFormat::yaml,
         " at line 2 column 2,",
         {2, 2, 10}},
        {"a: *x\n", InputFormat::yaml, "unknown anchor at line 1 column 4", {1, 4, 3}},
        {"x: 1\na: !!int x\n", InputFormat::yaml, "expected an integer at line 2 column 4", {2, 4, 8}},
    };
    for (const auto& c : cases) {
        const auto outcome = velk::api::project(c.input, ".a", {.from = c.from});
        ASSERT_FALSE(outcome.ok()) << c.input;
        EXPECT_EQ(outcome.error.kind, ErrorKind::parse);
        EXPECT_NE(outcome.error.message.find(c.place), std::string::npos) << outcome.error.message;
        // A fatal check, since the lines below dereference the optional.
        ASSERT_TRUE(outcome.error.position.has_value()) << outcome.error.message;
        EXPECT_EQ(outcome.error.position->line, c.position.line) << outcome.error.message;
        EXPECT_EQ(outcome.error.position->column, c.position.column) << outcome.error.message;
        EXPECT_EQ(outcome.error.position->offset, c.position.offset) << outcome.error.message;
    }
    // Only the path is wrong here, not the input text, so there is no place in the input to
    // report.
    EXPECT_FALSE(velk::api::project(R"({"a":1})", ".b").error.position.has_value());
}

TEST(PublicApi, KindNamesAreTheEnvelopes) {
    // The names match the spelling of the enumerators, so renaming an enumerator must not silently
    // change the text callers see.
    const std::pair<ErrorKind, const char*> names[] = {
        {ErrorKind::usage, "usage"},
        {ErrorKind::io, "io"},
        {ErrorKind::parse, "parse"},
        {ErrorKind::path_syntax, "path_syntax"},
        {ErrorKind::path_not_found, "path_not_found"},
        {ErrorKind::type_mismatch, "type_mismatch"},
        {ErrorKind::name_collision, "name_collision"},
        {ErrorKind::raw_non_scalar, "raw_non_scalar"},
        {ErrorKind::serialize, "serialize"},
    };
    for (const auto& [kind, name] : names) EXPECT_EQ(velk::api::kind_name(kind), name);
}

TEST(PublicApi, FileFormatsFollowTheExtension) {
    // Case is ignored, and only the last part of the path counts: dir.yaml/a.YML is YAML for its
    // .YML. A name that is nothing but .json, or json without a dot, has no extension, so the
    // format is left to detection.
    const std::pair<const char*, InputFormat> names[] = {
        {"a.json", InputFormat::json},    {"dir.yaml/a.YML", InputFormat::yaml},
        {"a.yaml", InputFormat::yaml},    {"a.toml", InputFormat::toml},
        {"a.jsonl", InputFormat::ndjson}, {"a.NDJSON", InputFormat::ndjson},
        {"a.txt", InputFormat::detect},   {".json", InputFormat::detect},
        {"json", InputFormat::detect},
    };
    for (const auto& [name, format] : names) EXPECT_EQ(velk::api::format_for_file_name(name), format) << name;
}

// A file in a fresh temporary folder, removed with it.
class TempFile {
public:
    TempFile(const std::string& name, const std::string& content) {
        // A writable array, as mkdtemp fills in the X characters in place.
        char pattern[] = "/tmp/velk-api-XXXXXX";
        dir_ = mkdtemp(pattern);
        path_ = dir_ + "/" + name;
        // Binary mode keeps the bytes as given. The stream is a temporary that closes at the end
        // of the statement, so the file is complete once the constructor returns.
        std::ofstream(path_, std::ios::binary) << content;
    }
    ~TempFile() {
        // The file goes first, because rmdir removes only an empty folder.
        std::remove(path_.c_str());
        rmdir(dir_.c_str());
    }
    const std::string& path() const { return path_; }

private:
    std::string dir_;
    std::string path_;
};

struct FileCase {
    // The extension matters, as it decides the format the file is read in.
    const char* name;
    const char* content;
    const char* paths;
    const char* output;
};

// A file gives what its text gives, its format from the extension before the content.
TEST(PublicApi, ProjectsAFileAsItsText) {
    // JSON has no hexadecimal numbers, so the 16 in the n.yml row can come only from reading the
    // file as YAML.
    const FileCase cases[] = {
        {"d.json", R"({"a":{"b":1}})", ".a.b", R"({"a":{"b":1}})"},
        {"d.yaml", "a: {b: 1}\n", ".a.b", R"({"a":{"b":1}})"},
        {"d.ndjson", "{\"a\":1}\n{\"a\":2}\n", ".a", "1\n2"},
        // Taken as YAML for its name, where the content alone reads as JSON.
        {"n.yml", "{\"a\": 0x10}", ".a", R"({"a":16})"},
        {"t.toml", "a = 1\n", ".a", R"({"a":1})"},
    };
    for (const auto& c : cases) {
        TempFile file(c.name, c.content);
        const auto outcome = velk::api::project_file(file.path(), c.paths);
        ASSERT_TRUE(outcome.ok()) << c.name << ": " << outcome.error.message;
        EXPECT_EQ(outcome.output, c.output) << c.name;
        const auto outline = velk::api::outline_file(file.path());
        EXPECT_TRUE(outline.ok()) << c.name << ": " << outline.error.message;
    }
    // The byte 0xff cannot occur in UTF-8. The file exists and opens, but its content is refused,
    // and that is reported as io and not as a parse failure.
    TempFile bad("bad.json", "\xff");
    // Built on a path inside the fresh folder, where only bad.json was created, so this file
    // cannot exist.
    const auto missing = velk::api::project_file(bad.path() + ".gone", ".a");
    EXPECT_EQ(missing.error.kind, ErrorKind::io);
    EXPECT_EQ(missing.error.exit_status, 2);
    EXPECT_EQ(velk::api::project_file(bad.path(), ".a").error.kind, ErrorKind::io);
    EXPECT_EQ(velk::api::outline_file(bad.path()).error.kind, ErrorKind::io);
}

// Writes the events back as compact JSON, keys in the order received.
class JsonEcho : public velk::api::ValueVisitor {
public:
    std::string text;
    void null() override { value("null"); }
    void boolean(bool v) override { value(v ? "true" : "false"); }
    void unsigned_integer(std::uint64_t v) override { value(std::to_string(v)); }
    void negative_integer(std::int64_t v) override { value(std::to_string(v)); }
    // The F shows which callback was used, so a whole number delivered as a double would not pass
    // for an integer. std::to_string writes six decimals: 0.5 becomes F0.500000.
    void floating(double v) override { value("F" + std::to_string(v)); }
    // Nothing is escaped, so the inputs must avoid quotes and control characters for the text to
    // be valid JSON.
    void string(std::string_view v) override { value("\"" + std::string(v) + "\""); }
    // The announced size is ignored here and in begin_object, so these tests do not check it.
    void begin_array(std::size_t) override { open('['); }
    void end_array() override { close(']'); }
    void begin_object(std::size_t) override { open('{'); }
    // A key is separated from the member before it like a value, then sets after_key_ so that its
    // own value follows the colon without a comma.
    void key(std::string_view name) override {
        separate();
        text += "\"" + std::string(name) + "\":";
        after_key_ = true;
    }
    void end_object() override { close('}'); }

private:
    // Must run before each key, value or opening bracket is written. For [1,-2] the bracket sets
    // first_, so 1 gets no comma; writing 1 clears it, so -2 does. Both flags are used up by one
    // call.
    void separate() {
        if (!after_key_ && !first_) text += ',';
        first_ = false;
        after_key_ = false;
    }
    void value(const std::string& v) {
        separate();
        text += v;
    }
    void open(char c) {
        separate();
        text += c;
        first_ = true;
    }
    // No separator goes before a closing bracket. Clearing first_ matters after an empty
    // container, where it is still set: without this the next sibling would get no comma.
    void close(char c) {
        text += c;
        first_ = false;
    }
    bool first_ = true;
    bool after_key_ = false;
};

struct SelectCase {
    const char* input;
    const char* paths;
    Options options;
    const char* events;
};

TEST(PublicApi, SelectHandsOverTheJsonResult) {
    // The output format does not affect the events, as the row asking for yaml shows. Its two
    // numbers are the largest unsigned and the smallest signed 64-bit integers, which must arrive
    // without rounding. Two records arrive as one array whose elements keep their objects, unlike
    // the bare lines that project writes for the same input.
    const SelectCase cases[] = {
        {R"({"b":{"c":[1,-2,0.5],"d":2},"a":null})",
         ".b.c,.a",
         {},
         R"({"a":null,"b":{"c":[1,-2,F0.500000]}})"},
        {"x: 18446744073709551615\ny: -9223372036854775808\n",
         ".x,.y",
         {.output = OutputFormat::yaml},
         R"({"x":18446744073709551615,"y":-9223372036854775808})"},
        {"{\"m\":\"a\"}\n{\"m\":true}\n", ".m", {}, R"([{"m":"a"},{"m":true}])"},
        {R"({"p":{"q":1},"r":{"s":[]}})", ".p.q,.r.s", {.flat = true}, R"({"q":1,"s":[]})"},
    };
    for (const auto& c : cases) {
        JsonEcho echo;
        const auto outcome = velk::api::select(c.input, c.paths, echo, c.options);
        ASSERT_TRUE(outcome.ok()) << c.paths << ": " << outcome.error.message;
        // The result went to the visitor, so the text output stays empty.
        EXPECT_EQ(outcome.output, "");
        EXPECT_EQ(echo.text, c.events) << c.paths;
    }
    JsonEcho echo;
    // The first path exists and only the second fails, yet no event was sent: the visitor is not
    // called before the whole selection has succeeded.
    const auto failed = velk::api::select(R"({"a":1})", ".a,.b", echo);
    EXPECT_EQ(failed.error.kind, ErrorKind::path_not_found);
    EXPECT_EQ(echo.text, "");
}

// One thread or as many as the machine has: the same text, on inputs large enough that the run
// would split them.
TEST(PublicApi, OneThreadGivesTheSameOutput) {
    // The same records are built twice, as separate lines and as one array inside an object, so
    // both shapes of large input are covered.
    std::string lines;
    std::string array = "{\"items\":[";
    for (int i = 0; i < 120000; ++i) {
        const std::string item = R"({"id":)" + std::to_string(i) + R"(,"name":"item number )" +
                                 std::to_string(i) + R"(","tags":["a","b"]})";
        lines += item + "\n";
        array += (i > 0 ? "," : "") + item;
    }
    array += "]}";
    for (const std::string* input : {&lines, &array}) {
        // Some pairs are meant to fail, such as .id on the array document or .items[].name on the
        // lines, so the error messages are compared as well as the output.
        for (const char* paths : {".id,.tags", ".", ".items[].name"}) {
            const auto machine = velk::api::project(*input, paths);
            const auto one = velk::api::project(*input, paths, {.max_threads = 1});
            EXPECT_EQ(machine.ok(), one.ok()) << paths;
            EXPECT_EQ(machine.output, one.output) << paths;
            EXPECT_EQ(machine.error.message, one.error.message) << paths;
        }
    }
}

// Calls from several threads at once, on shared inputs, each give what one call alone gives.
TEST(PublicApi, CallsFromSeveralThreadsAgree) {
    std::string lines;
    for (int i = 0; i < 20000; ++i)
        lines += R"({"id":)" + std::to_string(i) +
                 R"(,"tags":["a"],"n":{"x":1}})"
                 "\n";
    const std::string yaml = "items:\n  - {name: a, n: 1}\n  - {name: b}\n";
    // The inputs are captured by reference and only read, which lets all the threads share them.
    // The last call fails on purpose, as the second item has no n, and its message is compared
    // like the outputs.
    const auto run_all = [&] {
        return std::vector<std::string>{velk::api::project(lines, ".id,.n.x").output,
                                        velk::api::outline(lines).output,
                                        velk::api::project(yaml, ".items[].name").output,
                                        velk::api::project(yaml, ".items[].n").error.message};
    };
    // Worked out on this thread before the others start, so it is the answer of calls running
    // alone.
    const std::vector<std::string> expected = run_all();
    // All eight slots exist up front: each thread writes to its own through a reference, which
    // would dangle if the vector grew.
    std::vector<std::vector<std::string>> got(8);
    std::vector<std::thread> threads;
    for (auto& slot : got) threads.emplace_back([&slot, &run_all] { slot = run_all(); });
    // Joining comes before the comparison, since until then a thread may still be writing to its
    // slot.
    for (auto& thread : threads) thread.join();
    for (const auto& one : got) EXPECT_EQ(one, expected);
}

}  // namespace
