// A JSON file read through reused windows ends exactly as the whole file read at once: the same
// value, or the same failure with the same place, wherever the windows' edges fall.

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

class WindowedInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/velk_windowed_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        const std::string command = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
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

// The file read whole, as a run without windows reads it.
Result<Value> whole_read(const std::string& path, const Selection* selection) {
    Result<InputText> text = read_input(path, true);
    if (!text) return std::move(text).error();
    Result<std::vector<Value>> documents = read_document(text.value().view(), InputFormat::json, selection);
    if (!documents) return std::move(documents).error();
    return std::move(documents.value().front());
}

void expect_same(const Result<Value>& got, const Result<Value>& expected) {
    ASSERT_EQ(got.ok(), expected.ok()) << (got.ok() ? expected.error().message : got.error().message);
    if (expected) {
        EXPECT_EQ(got.value(), expected.value());
        return;
    }
    EXPECT_EQ(got.error().kind, expected.error().kind);
    EXPECT_EQ(got.error().message, expected.error().message);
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
    for (int i = 0; i < 300; ++i) skipped += " {\"a\": [1, -2.5, \"s\\\"t\"], \"b\": null, \"c\": {}},\n";
    const std::string long_skip = "{\"keep\": 1, \"skip\": [\n" + skipped + " true]}\n";
    const std::string long_skip_failing = "{\"keep\": 1, \"skip\": [\n" + skipped + " tru]}\n";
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
    };
    for (const auto& c : cases) {
        const std::string path = write_file(c.content);
        const Selection selection = c.paths != nullptr ? test::selection_of(c.paths) : Selection();
        const Selection* wanted = c.paths != nullptr ? &selection : nullptr;
        const Result<Value> expected = whole_read(path, wanted);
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

TEST_F(WindowedInputTest, WindowsStayTheSizeOfTheLongestLine) {
    std::string content = "[\n";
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
    const std::string path = write_file("{\"items\": [\n{\"name\": 1},\n{\"name\": 2}\n],\n\"other\": 3}\n");
    const Result<InputText> text = read_input(path, true);
    ASSERT_TRUE(text);
    for (const char* paths : {".itemz[].name", ".items[].nam", ".items[0].name,.othr"}) {
        SCOPED_TRACE(paths);
        ProjectionRequest whole;
        whole.paths = paths;
        whole.input = text.value().view();
        whole.input_format = InputFormat::json;
        const Result<std::string> expected = run_projection(whole);
        ASSERT_FALSE(expected);
        for (const bool on_thread : {false, true}) {
            auto input = WindowedInput::open(path, on_thread, 4);
            ASSERT_TRUE(input);
            ProjectionRequest windowed;
            windowed.paths = paths;
            windowed.windowed = input.value().get();
            windowed.input_format = InputFormat::json;
            const Result<std::string> got = run_projection(windowed);
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error().kind, expected.error().kind);
            EXPECT_EQ(got.error().message, expected.error().message);
        }
    }
}

}  // namespace
}  // namespace velk
