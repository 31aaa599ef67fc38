// Message lines cut out of the arriving bytes, and the server's own command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mcp/line_splitter.h"
#include "mcp/server_options.h"

namespace velk::mcp::test {
namespace {

struct SplitCase {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::string> lines;  // "!" for an oversized line
};

TEST(McpFraming, CutsLinesAcrossChunks) {
    // With a limit of 10, ten digits pass and 0123456789ab, at 12, does not. In the chunked case
    // the second chunk brings the line to 12 bytes; what follows up to the feed belongs to the
    // same line and must not give a second "!".
    const SplitCase cases[] = {
        {"two in one chunk", {"{\"a\":1}\n{\"b\":2}\n"}, {"{\"a\":1}", "{\"b\":2}"}},
        {"one over three chunks", {"{\"a\"", ":", "1}\n"}, {"{\"a\":1}"}},
        {"carriage returns", {"{}\r\n{}\r\n"}, {"{}", "{}"}},
        {"blank lines skipped", {"\n  \n{}\n\n"}, {"{}"}},
        {"the last line without a feed", {"{}\n[1]"}, {"{}", "[1]"}},
        {"too long, then a good one", {"0123456789ab\n{}\n"}, {"!", "{}"}},
        {"too long over chunks, reported once", {"0123456", "789ab", "cdefgh\n{}\n"}, {"!", "{}"}},
        {"as long as allowed", {"0123456789\n"}, {"0123456789"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One splitter per case: it carries an unfinished line from one feed to the next.
        LineSplitter splitter(10);
        std::vector<std::string> lines;
        // Copies the view, so the collected lines do not depend on the splitter's or the chunk's
        // memory.
        auto on_line = [&](std::string_view line) { lines.emplace_back(line); };
        for (const auto& chunk : c.chunks) splitter.feed(chunk, on_line, [&] { lines.emplace_back("!"); });
        // Brings out a last line that no feed ended, such as [1].
        splitter.finish(on_line);
        EXPECT_EQ(lines, c.lines);
    }
}

struct OptionsCase {
    std::vector<std::string_view> words;
    std::vector<std::string> roots;
    // Not compared when failure_part is set, so the zeros in failing cases mean nothing.
    uint64_t max_input_bytes;
    const char* failure_part;  // nullptr when the words parse
};

TEST(McpServerOptions, ParsesRootsAndLimits) {
    const OptionsCase cases[] = {
        {{"velk-mcp"}, {}, kDefaultMaxInputBytes, nullptr},
        {{"velk-mcp", "--root", "/a", "--root=/b"}, {"/a", "/b"}, kDefaultMaxInputBytes, nullptr},
        {{"velk-mcp", "--max-input-bytes", "1000"}, {}, 1000, nullptr},
        {{"velk-mcp", "--max-input-bytes=0"}, {}, 0, "--max-input-bytes"},
        {{"velk-mcp", "--max-input-bytes", "12k"}, {}, 0, "12k"},
        {{"velk-mcp", "--root"}, {}, 0, "a value is required"},
        {{"velk-mcp", "--root="}, {}, 0, "needs a directory"},
        {{"velk-mcp", "serve"}, {}, 0, "unexpected argument 'serve'"},
    };
    for (const auto& c : cases) {
        // The first case has the program name alone, so words[1] is read only when it is there.
        SCOPED_TRACE(c.words.size() > 1 ? c.words[1] : "no words");
        const auto outcome = parse_server_options(c.words);
        if (c.failure_part) {
            const auto* failure = std::get_if<ServerUsageError>(&outcome);
            // get_if gives null when the outcome holds another alternative, so this stops the test
            // before the dereference.
            ASSERT_NE(failure, nullptr);
            EXPECT_NE(failure->message.find(c.failure_part), std::string::npos) << failure->message;
            continue;
        }
        const auto* options = std::get_if<ServerOptions>(&outcome);
        ASSERT_NE(options, nullptr);
        EXPECT_EQ(options->roots, c.roots);
        EXPECT_EQ(options->max_input_bytes, c.max_input_bytes);
    }
    // Help wins over a root given before it, and the result is a text to display rather than
    // options.
    const auto help = parse_server_options({"velk-mcp", "--root", "/a", "--help"});
    ASSERT_NE(std::get_if<ServerDisplay>(&help), nullptr);
    EXPECT_NE(std::get<ServerDisplay>(help).text.find("--max-input-bytes"), std::string::npos);
}

}  // namespace
}  // namespace velk::mcp::test
