// A JSON or YAML file read through reused windows, its large arrays read apart by several threads
// or not, ends exactly as the whole file read at once: the same value, or the same failure with
// the same place, wherever the windows' edges fall.

#include "input/windowed_input.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "input/read_document.h"
#include "input/read_input.h"
#include "run/run_projection.h"
#include "test_helpers.h"

namespace velk {
namespace {

// Gives each test a directory of its own. A test that loops over cases rewrites the same file, so
// every reader of one case has to be finished before the next case is written; the tests keep
// their inputs inside the loop body for that.
class WindowedInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/velk_windowed_XXXXXX";
        // mkdtemp writes the chosen name over the X characters, so the pattern must be a writable
        // array, and it is copied to the member only afterwards.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        const std::string command = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    // Replaces the file left by the previous case. The name ends in .json even for YAML content,
    // so the tests for YAML pass the format explicitly. Binary mode and an explicit length keep CR
    // LF, invalid UTF-8 and a missing final line feed exactly as given.
    std::string write_file(const std::string& bytes) {
        const std::string path = dir_ + "/in.json";
        FILE* f = std::fopen(path.c_str(), "wb");
        // A fatal assertion needs a function returning void, so this one only records the failure.
        EXPECT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return path;
    }
    std::string dir_;
};

// The file read whole, as a run without windows reads it.
Result<Value> whole_read(const std::string& path, const Selection* selection,
                         InputFormat format = InputFormat::json) {
    Result<InputText> text = read_input(path, format == InputFormat::json);
    // A failure of either step is handed back as the expected outcome, which lets the cases
    // include broken files.
    if (!text) return std::move(text).error();
    Result<std::vector<Value>> documents = read_document(text.value().view(), format, selection);
    if (!documents) return std::move(documents).error();
    return std::move(documents.value().front());
}

// Compares two outcomes, failures included: the kind, the message, and the place by line, column
// and offset. Its fatal assertions leave only this function, so the caller goes on with its next
// window size.
void expect_same(const Result<Value>& got, const Result<Value>& expected) {
    // The message shown is that of the side that failed, since the other side holds a value and
    // has no error to print.
    ASSERT_EQ(got.ok(), expected.ok()) << (got.ok() ? expected.error().message : got.error().message);
    if (expected) {
        EXPECT_EQ(got.value(), expected.value());
        return;
    }
    EXPECT_EQ(got.error().kind, expected.error().kind);
    EXPECT_EQ(got.error().message, expected.error().message);
    // Both must have a place or both lack one; the checks below read the two places after looking
    // only at the expected one.
    ASSERT_EQ(got.error().position.has_value(), expected.error().position.has_value());
    if (expected.error().position) {
        EXPECT_EQ(got.error().position->line, expected.error().position->line);
        EXPECT_EQ(got.error().position->column, expected.error().position->column);
        EXPECT_EQ(got.error().position->offset, expected.error().position->offset);
    }
}

TEST_F(WindowedInputTest, EndsLikeTheWholeReadWhereverTheWindowsEnd) {
    const std::string deep = std::string(200, '[') + "\n" + std::string(200, ']') + "\n";
    // An unselected value over many windows, checked on the structural index.
    std::string skipped;
    // Each line is 47 bytes, so 300 of them make about 14,000, more than three of the largest
    // pieces of 4096 bytes. Every line ends in a comma, which is why the texts built from this
    // close the array with one more element.
    for (int i = 0; i < 300; ++i) skipped += " {\"a\": [1, -2.5, \"s\\\"t\"], \"b\": null, \"c\": {}},\n";
    const std::string long_skip = "{\"keep\": 1, \"skip\": [\n" + skipped + " true]}\n";
    // The only fault is the cut-off literal at the very end, after all the skipped lines, so its
    // reported place depends on lines and offsets being counted correctly across every window
    // before it.
    const std::string long_skip_failing = "{\"keep\": 1, \"skip\": [\n" + skipped + " tru]}\n";
    // Objects along the selection, walked on the index while the window holds them, with a kept
    // value that may run into the next window.
    std::string routed;
    for (int i = 0; i < 40; ++i)
        routed += " {\"kind\": \"Pod\", \"meta\": {\"uid\": \"u-" + std::to_string(i) +
                  "\", \"name\": \"n\\\"" + std::to_string(i) +
                  "\", \"labels\": {\"a\": [1, 2]}},\n"
                  "  \"spec\": {\"replicas\": " +
                  std::to_string(i) + ", \"skip\": [true, null]}},\n";
    const std::string routed_items = "{\"items\": [\n" + routed + " {}]}\n";
    std::string routed_failing = routed_items;
    // Doubles the colon after the last "skip", in the fortieth record. By then 39 whole records
    // have given their kept values, and the failure must still replace all of them.
    routed_failing.replace(routed_failing.rfind("\"skip\""), 6, "\"skip\":");
    const struct {
        const char* what;
        std::string content;
        const char* paths;  // null: everything is built
    } cases[] = {
        {"selected values, a key whose colon is lines later, escaped keys",
         "{\"items\": [\n {\"name\": \"a\", \"x\": [1,\n 2]},\n {\"name\"\n\n  :\n \"b\"},\n"
         " {\"na\\u006de\": \"c\\n\", \"y\": {\"z\": null}}\n],\n\"tail\": true}\n",
         ".items[].name"},
        {"everything built", "{\n  \"a\": [1,\n    2.5e3],\n  \"b\": \"caf\xC3\xA9 \xE2\x82\xAC\"\n}\n",
         nullptr},
        {"syntax error lines in", "[1,\n2,\n3 4\n]\n", ".[0]"},
        {"syntax error at the last byte, no final line feed", "[1,\n2,\n3,", nullptr},
        {"text cut short", "{\"a\":\n[1,\n2\n", ".a"},
        {"trailing characters", "{}\n\n  x\n", nullptr},
        {"nothing but white space", "\n\n  \n", nullptr},
        {"too deep", deep, nullptr},
        {"invalid UTF-8 after a syntax error wins", "[1,\n x\n,\n\"\xFF\"\n]\n", ".[0]"},
        {"invalid UTF-8 in a string", "[\"ok\",\n\"\xC3\x28\"]\n", ".[0]"},
        {"invalid UTF-8 in the last bytes, no line feed", "[1,\n2]\n\xE2\x82", nullptr},
        {"a first byte that starts no value, then bytes only checked",
         "  x\n" + std::string(50, 'y') + "\n\xFF", nullptr},
        {"a first byte that starts no value", "  x\n" + std::string(50, 'y'), nullptr},
        {"a long line", "[\"" + std::string(300, 'q') + "\",\n1]", ".[1]"},
        {"an unselected value over many windows", long_skip, ".keep"},
        {"a failure at the end of an unselected value over many windows", long_skip_failing, ".keep"},
        {"objects along the selection over many windows", routed_items,
         ".items[].meta.name,.items[].spec.replicas"},
        {"a failure after kept values over many windows", routed_failing,
         ".items[].meta.name,.items[].spec.replicas"},
    };
    // Each case is read whole once and then through windows 14 times: seven piece sizes, each with
    // and without a thread. Every one of these inputs is read twice, since a second pass has to
    // end like the first, also after a failure.
    for (const auto& c : cases) {
        const std::string path = write_file(c.content);
        const Selection selection = c.paths != nullptr ? test::selection_of(c.paths) : Selection();
        // A null pointer asks for everything to be built, which is different from passing an empty
        // selection. The pointer refers to the local above, which must outlive all the reads of
        // this case.
        const Selection* wanted = c.paths != nullptr ? &selection : nullptr;
        const Result<Value> expected = whole_read(path, wanted);
        // Pieces of one to three bytes put edges inside escapes, numbers and multi-byte
        // characters; 4096 holds the short cases in one piece.
        for (const size_t piece : {1u, 2u, 3u, 5u, 8u, 64u, 4096u})
            for (const bool on_thread : {false, true}) {
                SCOPED_TRACE(testing::Message() << c.what << ", pieces of " << piece
                                                << (on_thread ? ", on a thread" : ", on demand"));
                auto input = WindowedInput::open(path, on_thread, piece);
                ASSERT_TRUE(input);
                expect_same(input.value()->read_json(wanted), expected);
                expect_same(input.value()->read_again(wanted), expected);
            }
    }
}

TEST_F(WindowedInputTest, YamlEndsLikeTheWholeReadWhereverTheWindowsEnd) {
    // Lines indented under one key, with no line at the left edge to end a window at.
    std::string indented = "root:\n";
    // The wanted key, k150, lies deep inside the indented lines, so the reader has to get through
    // them with the only line at the left edge being the first.
    for (int i = 0; i < 200; ++i) indented += "  k" + std::to_string(i) + ": v\n";
    const struct {
        const char* what;
        std::string content;
        const char* paths;  // null: everything is built
    } cases[] = {
        {"selected values beside block scalars",
         "items:\n- name: a\n  x: [1, 2]\n- name: b\n  note: |\n    line one\n\n    line two\n\n\n"
         "- name: c\n  y:\n    z: null\ntail: true\n",
         ".items[].name"},
        {"block scalars kept, folded and stripped, then a line at the left edge",
         "a: |+\n  one\n\n  two\n\n\nb: >\n  three\n  four\n\n  five\nc: >-\n  six\n\n"
         "d: \"caf\xC3\xA9 \\u20ac\"\ne: 'it''s'\n",
         nullptr},
        {"a key whose value is on the lines below", "a:\n  b:\n    c: 1\nd:\n- 2\n- 3\n", ".a.b.c,.d[1]"},
        {"flow collections, which libyaml reads", "a: {b: 1, c: [2, 3]}\nd: 4\ne: [5,\n  6]\n", ".d,.e"},
        {"anchors and aliases", "base: &b\n  x: 1\nitems:\n- *b\n- y: 2\n- *b\n", ".items[].x"},
        {"a line between two levels of indentation", "a:\n    b: 1\n  c: 2\n", nullptr},
        {"a syntax error lines in, after characters outside ASCII", "k: caf\xC3\xA9\nl: [1, 2\nm: 3\n", ".k"},
        {"a syntax error on a line ended by CR LF", "a: 1\r\nb: 2\r\nc: [\r\n", ".a"},
        {"a byte order mark, then a syntax error",
         "\xEF\xBB\xBF"
         "a: 1\nb: ]\n",
         ".a"},
        {"a tab at the left edge", "a: 1\n\tb: 2\n", ".a"},
        {"a duplicate key", "a: 1\nb: 2\na: 3\n", nullptr},
        {"a value its tag refuses, after a block scalar", "a: |\n  t\u00e9xt\n\n  more\nb: !!int x\n", ".a"},
        {"an unknown alias", "a: 1\nb: *nope\n", ".a"},
        {"a second document", "a: 1\n---\nb: 2\n", ".a"},
        {"a mapping cut short", "a:\n  b:\n", nullptr},
        {"only a comment", "# nothing\n", nullptr},
        {"invalid UTF-8 after a syntax error wins", "a: [1,\n b\n\"\xFF\"\n", ".a"},
        {"invalid UTF-8 in a scalar", "a: ok\nb: \xC3\x28\n", ".a"},
        {"invalid UTF-8 in the last bytes, no line feed", "a: 1\nb: 2\n\xE2\x82", nullptr},
        {"no line at the left edge for many lines", indented, ".root.k150"},
        {"an integer beyond 64 bits below an unwanted key", "a:\n  x:\n    y: 18446744073709551616\nb: 1\n",
         ".b"},
    };
    // The same 14 ways of reading as for JSON, with the format given both to the whole read and to
    // the windows. The offsets, lines and columns of failures are compared too, which matters for
    // the cases with CR LF, a byte order mark and characters outside ASCII.
    for (const auto& c : cases) {
        const std::string path = write_file(c.content);
        const Selection selection = c.paths != nullptr ? test::selection_of(c.paths) : Selection();
        const Selection* wanted = c.paths != nullptr ? &selection : nullptr;
        const Result<Value> expected = whole_read(path, wanted, InputFormat::yaml);
        for (const size_t piece : {1u, 2u, 3u, 5u, 8u, 64u, 4096u})
            for (const bool on_thread : {false, true}) {
                SCOPED_TRACE(testing::Message() << c.what << ", pieces of " << piece
                                                << (on_thread ? ", on a thread" : ", on demand"));
                auto input = WindowedInput::open(path, on_thread, piece, InputFormat::yaml);
                ASSERT_TRUE(input);
                expect_same(input.value()->read_yaml(wanted), expected);
                expect_same(input.value()->read_again(wanted), expected);
            }
    }
}

// A YAML window ends only before a line that starts with content, so that the block scanner
// never finds a block scalar cut short at a window's end (it would leave the text to libyaml).
TEST_F(WindowedInputTest, YamlWindowsEndBeforeALineAtTheLeftEdge) {
    // The first line after the start that begins at the left edge is "b:", at offset 18.
    // Everything before it belongs to the block scalar, so even pieces of one byte may not end a
    // window earlier.
    const std::string content =
        "a: |\n  one\n\n  two\nb:\n- c: >\n    three\n\n\n    four\n  d: 1\n- e\n# note\nf: \"g\"\n";
    const std::string path = write_file(content);
    for (const size_t piece : {1u, 2u, 3u, 7u, 4096u})
        for (const bool on_thread : {false, true}) {
            SCOPED_TRACE(testing::Message() << "pieces of " << piece << (on_thread ? ", on a thread" : ""));
            auto input = WindowedInput::open(path, on_thread, piece, InputFormat::yaml);
            ASSERT_TRUE(input);
            std::string joined;
            const char* end = nullptr;
            for (;;) {
                // Each call passes the end of the window before it, null for the first, and an
                // empty window marks the end of the text.
                const TextFeed::Next next = input.value()->wait_next(end);
                if (next.begin == next.end) break;
                // The bytes are copied out before the next call, because windows are reused and a
                // later one may overwrite them.
                joined.append(next.begin, next.end);
                end = next.end;
                // The last window ends with the text, so there is no following line to examine.
                if (joined.size() == content.size()) continue;
                EXPECT_EQ(joined.back(), '\n');
                // Looks at the first byte of the next window. A space or tab would mean an
                // indented line, and a line feed or carriage return an empty one, either of which
                // could still belong to a block scalar.
                EXPECT_EQ(std::string(" \n\r\t").find(content[joined.size()]), std::string::npos)
                    << "a window ends before " << content.substr(joined.size(), 8);
            }
            // Joined together, the windows must give back the file with nothing lost, repeated or
            // reordered.
            EXPECT_EQ(joined, content);
            ASSERT_TRUE(input.value()->finish());
        }
}

// Only one number near the start is wanted, but the rest of the file still has to pass through the
// windows. The test shows that their memory follows the length of a line and not the length of the
// file.
TEST_F(WindowedInputTest, WindowsStayTheSizeOfTheLongestLine) {
    std::string content = "[\n";
    // A line takes 61 to 65 bytes, so the file is about 1.29 million bytes long, while the limit
    // checked at the end is 16,384.
    for (int i = 0; i < 20000; ++i)
        content += "{\"k\": " + std::to_string(i) + ", \"pad\": \"" + std::string(40, 'p') + "\"},\n";
    content += "null]\n";
    const std::string path = write_file(content);
    const Selection selection = test::selection_of(".[5].k");
    auto input = WindowedInput::open(path, false, 256);
    ASSERT_TRUE(input);
    auto read = input.value()->read_json(&selection);
    ASSERT_TRUE(read);
    expect_same(read, whole_read(path, &selection));
    // Four windows, each of one piece beside a line's start.
    EXPECT_LE(input.value()->windows_capacity(), 4 * 4096u);
}

// The hint of a missing name needs every name: the file is read again for it, and the failure
// is the one a run over the whole text gives.
TEST_F(WindowedInputTest, NearestNameOfAMissingPathReadsTheFileAgain) {
    // The same document in both formats, so that each wrong path below fails in each of them.
    const struct {
        InputFormat format;
        const char* content;
    } files[] = {
        {InputFormat::json, "{\"items\": [\n{\"name\": 1},\n{\"name\": 2}\n],\n\"other\": 3}\n"},
        {InputFormat::yaml, "items:\n- name: 1\n- name: 2\nother: 3\n"},
    };
    for (const auto& file : files) {
        const std::string path = write_file(file.content);
        // Must stay alive while the request below is used, as the request holds only a view of the
        // text.
        const Result<InputText> text = read_input(path, file.format == InputFormat::json);
        ASSERT_TRUE(text);
        // Each name is one letter off: in the first step of a path, in the last step, and in a
        // second path whose neighbour is found.
        for (const char* paths : {".itemz[].name", ".items[].nam", ".items[0].name,.othr"}) {
            SCOPED_TRACE(testing::Message() << format_name(file.format) << " " << paths);
            ProjectionRequest whole;
            whole.paths = paths;
            whole.input = text.value().view();
            whole.input_format = file.format;
            const Result<std::string> expected = run_projection(whole);
            ASSERT_FALSE(expected);
            for (const bool on_thread : {false, true}) {
                // With pieces of 4 bytes the document does not fit in one piece, so the names
                // needed for the hint are spread over several.
                auto input = WindowedInput::open(path, on_thread, 4, file.format);
                ASSERT_TRUE(input);
                ProjectionRequest windowed;
                windowed.paths = paths;
                // The request takes a plain pointer; the input stays owned here and has to outlive
                // the run.
                windowed.windowed = input.value().get();
                windowed.input_format = file.format;
                const Result<std::string> got = run_projection(windowed);
                ASSERT_FALSE(got);
                EXPECT_EQ(got.error().kind, expected.error().kind);
                // The hint is part of what a user sees of the failure, so the whole message has to
                // match, not just its kind.
                EXPECT_EQ(got.error().message, expected.error().message);
            }
        }
    }
}

// The elements of a large array read by several threads end exactly as one reader of the whole
// file ends: the same value, or the same failure at the same place, wherever the threads'
// stretches are cut and wherever the failure lies.

struct Split {
    // Passed to open_splitting as the number of threads.
    unsigned threads;
    // Length in bytes of the first stretches; later ones may grow to three times this.
    size_t stretch;
};
// A compact record from `records` takes about 150 bytes, so first stretches of 64 or 100 bytes are
// cut inside records, while 1000 bytes span several.
constexpr Split kSplits[] = {{2, 64}, {3, 100}, {4, 257}, {7, 64}, {16, 1000}};

// Reads the file with its arrays split as `split` says, into `got`; the elements read apart.
size_t split_read(const std::string& path, const Selection& selection, Split split, bool on_thread,
                  Result<Value>& got, size_t piece = 4096) {
    ParallelElements::Shape shape;
    // The sizes follow the split: a first stretch of 64 allows at most 192. The remaining limits
    // are the same for every split.
    shape.first_stretch = split.stretch;
    shape.largest_stretch = split.stretch * 3;
    shape.smallest_rest = 0;
    shape.short_array = 64;
    auto input = WindowedInput::open_splitting(path, on_thread, piece, split.threads, shape);
    EXPECT_TRUE(input);
    // Leaves `got` as the caller set it and reports no elements read apart; the expectation above
    // has already recorded the failure.
    if (!input) return 0;
    // The read must come before the count below, which tells how many elements this read gave to
    // threads.
    got = input.value()->read_json(&selection);
    return input.value()->elements_read_apart();
}

// Builds the elements of an array without its brackets, so callers can wrap, cut short or extend
// them. The strings hold brackets, braces, commas, escaped quotes and runs of backslashes: a
// thread that starts in the middle of the text and takes these for structure would find the wrong
// element edges.
std::string records(int count, bool pretty) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        std::string record =
            "{\"name\": \"n" + n + (i % 3 == 0 ? "\\\"q\\\\" : "") +
            "\", \"tags\": [\"[\", \"{\", \",\", \"]\\\\\", \"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\"],"
            " \"spec\": {\"replicas\": " +
            n + ", \"deep\": [[{\"x\": [" + n + ", -1.5e3, true, null]}]], \"s\": \"\\\\\\\\\"}}";
        if (pretty) {
            // Breaks the line only at separators. The string "," in the tags has a quote right
            // after its comma, not a space, so it does not match and no line feed gets into a
            // string.
            for (size_t at = record.find(", \""); at != std::string::npos; at = record.find(", \"", at + 3))
                record.replace(at, 2, ",\n   ");
        }
        // The separator goes before every record but the first, so the text has no trailing comma;
        // the case that wants one adds it.
        text += (i == 0 ? "" : pretty ? ",\n  " : ",") + record;
    }
    return text;
}

TEST_F(WindowedInputTest, ArraysReadApartEndLikeTheWholeRead) {
    const std::string pretty = records(60, true);
    const std::string compact = records(60, false);
    const struct {
        const char* what;
        std::string content;
        const char* paths;
        bool read_apart;  // whether threads are to read some of the elements
    } cases[] = {
        {"objects, pretty", "{\"items\": [\n  " + pretty + "\n], \"after\": 1}\n",
         ".items[].name,.items[].spec.replicas", true},
        {"objects, on one line", "{\"items\":[" + compact + "],\"after\":1}",
         ".items[].name,.items[].spec.replicas", true},
        {"a top-level array", "[" + compact + "]", ".[].spec.deep", true},
        {"elements wanted whole", "[" + compact + "]", ".[]", true},
        {"elements not wanted", "{\"items\": [" + compact + "], \"k\": 2}", ".k", false},
        {"an element named by its index", "{\"items\": [" + compact + "]}", ".items[7].name", false},
        {"two large arrays", "{\"a\": [" + compact + "], \"b\": [" + pretty + "]}", ".a[].name,.b[].spec",
         true},
        {"a short array, then a long text", "{\"a\": [1, 2], \"b\": [" + compact + "]}", ".a[]", false},
        {"an empty array", "{\"a\": [], \"b\": \"" + std::string(5000, 'x') + "\"}", ".a[]", false},
        {"scalars", "[\"" + std::string(3000, 's') + "\"," + compact + ",\"\\u00e9\",-0.5,false]", ".[]",
         true},
        {"trailing characters", "[" + compact + "] x", ".[].name", true},
        {"text cut short", "[" + compact, ".[].name", true},
        {"a trailing comma", "[" + compact + ",]", ".[].name", true},
        {"bytes that are not UTF-8 before the array", "{\"a\": \"\xFF\",\n\"items\": [\n  " + pretty + "]}",
         ".items[].name", true},
        {"too deep", "[" + compact + "," + std::string(130, '[') + std::string(130, ']') + "]", ".[].name",
         true},
    };
    // Each case runs ten times: five splits, each with windows filled on demand in pieces of 8
    // bytes and on a thread in pieces of 4096.
    for (const auto& c : cases) {
        const std::string path = write_file(c.content);
        const Selection selection = test::selection_of(c.paths);
        const Result<Value> expected = whole_read(path, &selection);
        // Summed over all runs of a case, since a single split may find nothing to hand out.
        size_t apart = 0;
        for (const Split& split : kSplits)
            for (const bool on_thread : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << c.what << ", " << split.threads << " threads, stretches of " << split.stretch
                             << (on_thread ? ", windows on a thread" : ""));
                Result<Value> got = Value();
                apart += split_read(path, selection, split, on_thread, got, on_thread ? 4096 : 8);
                expect_same(got, expected);
            }
        // Equal results alone would not show that threads took part. Where reading apart is
        // expected, at least one run must have done it; where it is not, no run may have.
        EXPECT_EQ(apart > 0, c.read_apart) << c.what;
    }
}

// A failure placed at every place in turn: each is met where one reader meets it, whichever
// thread's stretch holds it, and the threads' guesses that the failure makes wrong are caught.
TEST_F(WindowedInputTest, ArraysReadApartWithFailuresAnywhereEndLikeTheWholeRead) {
    // The opening text is 14 bytes long, so the first record starts at offset 14 and the loop
    // below begins on the byte just before it.
    const std::string valid = "{\"items\": [\n  " + records(12, true) + "\n]}\n";
    const struct {
        const char* what;
        std::string replacement;
    } faults[] = {
        {"a line feed in a string", "\n\""},
        {"an opening quote", "\""},
        {"a bracket", "]"},
        {"a brace", "{"},
        {"a comma", ","},
        {"a byte that is not UTF-8", "\xFF"},
        {"a sequence cut short", "\xE2\x82"},
        {"a backslash", "\\"},
    };
    const Selection selection = test::selection_of(".items[].name,.items[].spec.replicas");
    size_t apart = 0;
    for (const auto& fault : faults) {
        // Steps of 41 bytes are shorter than a record, so every record is hit several times, in
        // keys, strings, numbers and structure alike.
        for (size_t at = 13; at < valid.size(); at += 41) {
            std::string content = valid;
            // One byte gives way to one or two. The text may stay valid, as when a comma lands
            // inside a string; the whole read then gives a value, and that is compared in the same
            // way.
            content.replace(at, 1, fault.replacement);
            const std::string path = write_file(content);
            const Result<Value> expected = whole_read(path, &selection);
            for (const Split& split : {Split{3, 64}, Split{5, 150}}) {
                SCOPED_TRACE(testing::Message() << fault.what << " at " << at << ", " << split.threads
                                                << " threads, stretches of " << split.stretch);
                Result<Value> got = Value();
                apart += split_read(path, selection, split, false, got, 8);
                expect_same(got, expected);
            }
        }
    }
    // Guards against a test that passes without testing: some elements must have been read by
    // threads in at least one run.
    EXPECT_GT(apart, 0u);
}

// Bytes that are not UTF-8 where the threads' stretches are cut: the sequence a cut runs through
// is checked by one of the two threads.
TEST_F(WindowedInputTest, ArraysReadApartWithBytesThatAreNotUtf8AcrossStretchEdges) {
    // Lines, and windows of a few of them: the windows the parser took hold none of these bytes.
    const std::string valid = "[" + records(8, true) + "]";
    const Selection selection = test::selection_of(".[].name");
    const Split split{3, 64};
    size_t apart = 0;
    // In turn: a three-byte and a four-byte sequence each missing the last byte, a continuation
    // byte alone, a valid character followed by one continuation byte too many, and an encoded
    // surrogate.
    for (const char* fault : {"\xE2\x82", "\xF0\x9F\x98", "\x80", "\xC3\xA9\xA9", "\xED\xA0\x80"}) {
        // Every place within the first round, whose stretches start at the first element.
        for (size_t at = 1; at < 1 + 3 * split.stretch + 8; ++at) {
            if (valid[at] == '\\' || valid[at - 1] == '\\') continue;  // an escape stays whole
            std::string content = valid;
            // The fault is inserted and overwrites nothing, so all bytes of the valid text remain
            // around it. Each step moves it by one byte, so a stretch edge in this range falls
            // before, inside and after it in turn.
            content.insert(at, fault);
            const std::string path = write_file(content);
            SCOPED_TRACE(testing::Message() << "bytes inserted at " << at);
            const Result<Value> expected = whole_read(path, &selection);
            Result<Value> got = Value();
            apart += split_read(path, selection, split, false, got, 8);
            expect_same(got, expected);
        }
    }
    // As above, the comparison means something only if threads read part of the arrays.
    EXPECT_GT(apart, 0u);
}

}  // namespace
}  // namespace velk
