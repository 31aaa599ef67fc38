// The elements of a large array read by several threads end exactly as one reader of the whole
// file ends: the same value, or the same failure at the same place, wherever the threads'
// stretches are cut and wherever the failure lies.

#include "input/parallel_elements.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "input/read_document.h"
#include "input/read_input.h"
#include "input/windowed_input.h"
#include "test_helpers.h"

namespace velk {
namespace {

// GoogleTest builds a new fixture for each test, so every test works in a temporary directory of
// its own, which is removed with its contents when the test ends.
class ParallelElementsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/velk_parallel_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        const std::string command = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    // Every call writes to the same name and replaces what was there, so a caller finishes its
    // reads of one text before writing the next. Binary mode and the explicit size keep the bytes
    // as given, including line feeds and sequences that are not UTF-8.
    std::string write_file(const std::string& bytes) {
        const std::string path = dir_ + "/in.json";
        FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return path;
    }
    std::string dir_;
};

// The reference the split reads are measured against: the whole text is loaded first and then read
// by read_document along the same selection. Errors are handed on as they are, because their
// position is compared too.
Result<Value> whole_read(const std::string& path, const Selection& selection) {
    Result<InputText> text = read_input(path, true);
    if (!text) return std::move(text).error();
    Result<std::vector<Value>> documents = read_document(text.value().view(), InputFormat::json, &selection);
    if (!documents) return std::move(documents).error();
    // A JSON text that was read gives a list of one document, so the front is the whole result.
    return std::move(documents.value().front());
}

::testing::AssertionResult same(const Result<Value>& got, const Result<Value>& expected) {
    // The message takes the error from whichever side failed: when `got` was read, it is
    // `expected` that holds one. Past this check both sides were read or both failed, which is
    // what makes the accesses below valid.
    if (got.ok() != expected.ok())
        return ::testing::AssertionFailure() << (got.ok() ? "read, expected " + expected.error().message
                                                          : "failed: " + got.error().message);
    if (expected) {
        if (got.value() == expected.value()) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "another value";
    }
    const AppError& g = got.error();
    const AppError& e = expected.error();
    // Whether a position is present is compared before its parts, so g.position is known to be set
    // once e.position is. Line, column and offset must all match, since a reader that starts in
    // the middle of a file could get one right and another wrong.
    if (g.kind != e.kind || g.message != e.message || g.position.has_value() != e.position.has_value() ||
        (e.position && (g.position->line != e.position->line || g.position->column != e.position->column ||
                        g.position->offset != e.position->offset)))
        return ::testing::AssertionFailure() << "failed with " << g.message << ", expected " << e.message;
    return ::testing::AssertionSuccess();
}

// How a read is divided: the number of threads and the length in bytes of the first stretch.
struct Split {
    unsigned threads;
    size_t stretch;
};
// A record from records() takes roughly 150 bytes, so stretches of 64 and 100 are shorter than one
// element and their edges can fall inside strings, escapes and nested arrays, while 1000 spans
// several elements.
constexpr Split kSplits[] = {{2, 64}, {3, 100}, {4, 257}, {7, 64}, {16, 1000}};

// Reads the file with its arrays split as `split` says, into `got`; the elements read apart.
size_t split_read(const std::string& path, const Selection& selection, Split split, bool on_thread,
                  Result<Value>& got, size_t piece = 4096) {
    // The limits are set low so that texts of a few thousand bytes are split at all. Stretches may
    // grow to three times the first: a split of 257 allows up to 771.
    ParallelElements::Shape shape;
    shape.first_stretch = split.stretch;
    shape.largest_stretch = split.stretch * 3;
    shape.smallest_rest = 0;
    shape.short_array = 64;
    auto input = WindowedInput::open_splitting(path, on_thread, piece, split.threads, shape);
    EXPECT_TRUE(input);
    // EXPECT_TRUE records the failure but does not leave the function, so the dereference below
    // needs its own check. `got` then keeps what the caller put in it.
    if (!input) return 0;
    got = input.value()->read_json(&selection);
    // The count belongs to the read just made, so it is asked for after read_json. Callers add it
    // up to prove that splitting took place.
    return input.value()->elements_read_apart();
}

// Gives the elements without the brackets around them, so a caller can place them in any array.
// Their strings hold brackets, braces, commas, escaped quotes and backslashes, and characters of
// two, three and four bytes: a thread that starts in the middle cannot tell from one byte whether
// it stands inside a string.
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
            // Only separators match here: the comma held in a string is followed directly by its
            // closing quote, without a space. No raw line feed therefore lands in a string, which
            // would make the JSON invalid. The search goes on inside the inserted indentation,
            // past the comma just handled.
            for (size_t at = record.find(", \""); at != std::string::npos; at = record.find(", \"", at + 3))
                record.replace(at, 2, ",\n   ");
        }
        text += (i == 0 ? "" : pretty ? ",\n  " : ",") + record;
    }
    return text;
}

TEST_F(ParallelElementsTest, EndsLikeTheWholeRead) {
    const std::string pretty = records(60, true);
    const std::string compact = records(60, false);
    // Texts that fail stand beside texts that read, as the outcome is not listed but taken from
    // whole_read.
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
    for (const auto& c : cases) {
        const std::string path = write_file(c.content);
        const Selection selection = test::selection_of(c.paths);
        const Result<Value> expected = whole_read(path, selection);
        // Summed over the ten runs of a case, five splits with and without a thread for the
        // windows. A case marked true needs one run that read elements apart; a case marked false
        // allows none in any run.
        size_t apart = 0;
        for (const Split& split : kSplits)
            for (const bool on_thread : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << c.what << ", " << split.threads << " threads, stretches of " << split.stretch
                             << (on_thread ? ", windows on a thread" : ""));
                Result<Value> got = Value();
                // Without the thread the input comes in pieces of 8, so that piece edges fall
                // inside most tokens and records as well as stretch edges.
                apart += split_read(path, selection, split, on_thread, got, on_thread ? 4096 : 8);
                EXPECT_TRUE(same(got, expected));
            }
        EXPECT_EQ(apart > 0, c.read_apart) << c.what;
    }
}

// A failure placed at every place in turn: each is met where one reader meets it, whichever
// thread's stretch holds it, and the threads' guesses that the failure makes wrong are caught.
TEST_F(ParallelElementsTest, FailuresAnywhereEndLikeTheWholeRead) {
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
        // Offset 13 is the last blank before the first record, just after the array has opened.
        // The step of 41 is shorter than a record, so each record is hit several times, at
        // shifting places.
        for (size_t at = 13; at < valid.size(); at += 41) {
            std::string content = valid;
            content.replace(at, 1, fault.replacement);
            const std::string path = write_file(content);
            // A replacement can also leave the text readable, as when a brace lands inside a
            // string, so the test does not demand a failure, only the same end as the whole read.
            const Result<Value> expected = whole_read(path, selection);
            for (const Split& split : {Split{3, 64}, Split{5, 150}}) {
                SCOPED_TRACE(testing::Message() << fault.what << " at " << at << ", " << split.threads
                                                << " threads, stretches of " << split.stretch);
                Result<Value> got = Value();
                apart += split_read(path, selection, split, false, got, 8);
                EXPECT_TRUE(same(got, expected));
            }
        }
    }
    // Without this the test would pass even if no array had been split, with both sides read by
    // one reader.
    EXPECT_GT(apart, 0u);
}

// Bytes that are not UTF-8 where the threads' stretches are cut: the sequence a cut runs through
// is checked by one of the two threads.
TEST_F(ParallelElementsTest, SequencesThatAreNotUtf8AcrossStretchEdges) {
    // Lines, and windows of a few of them: the windows the parser took hold none of these bytes.
    const std::string valid = "[" + records(8, true) + "]";
    const Selection selection = test::selection_of(".[].name");
    const Split split{3, 64};
    // The faults are a three-byte and a four-byte sequence that each lack their last byte, a lone
    // continuation byte, a complete character with one continuation byte too many, and an encoded
    // surrogate, which UTF-8 does not allow.
    size_t apart = 0;
    for (const char* fault : {"\xE2\x82", "\xF0\x9F\x98", "\x80", "\xC3\xA9\xA9", "\xED\xA0\x80"}) {
        // Every place within the first round, whose stretches start at the first element.
        for (size_t at = 1; at < 1 + 3 * split.stretch + 8; ++at) {
            // The bytes go in before valid[at]. After a backslash they would part it from the
            // character it escapes and add a JSON fault to the UTF-8 one. The loop starts at 1, so
            // at - 1 stays in range.
            if (valid[at] == '\\' || valid[at - 1] == '\\') continue;  // an escape stays whole
            std::string content = valid;
            // Inserted rather than written over, so the JSON around the bytes is kept. With
            // stretches of 64 on three threads the places run from 1 to 200, past the edges at
            // about 65, 129 and 193.
            content.insert(at, fault);
            const std::string path = write_file(content);
            SCOPED_TRACE(testing::Message() << "bytes inserted at " << at);
            const Result<Value> expected = whole_read(path, selection);
            Result<Value> got = Value();
            apart += split_read(path, selection, split, false, got, 8);
            EXPECT_TRUE(same(got, expected));
        }
    }
    // Counted over all faults and places: at least one read must have been split for the
    // comparisons to say anything about stretch edges.
    EXPECT_GT(apart, 0u);
}

}  // namespace
}  // namespace velk
