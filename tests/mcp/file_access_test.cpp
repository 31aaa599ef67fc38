// Files are read only from under the roots, after links are resolved; nothing else is opened.
#include "mcp/file_access.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "mcp_test_helpers.h"

namespace velk::mcp::test {
namespace {

namespace fs = std::filesystem;

// root/ holds the readable files; outside/ holds a file beside it that links try to reach.
class McpFiles : public ::testing::Test {
protected:
    // Builds a fresh tree for each test. A fatal ASSERT here keeps the test body from running on
    // half a tree.
    void SetUp() override {
        char pattern[] = "/tmp/velk-mcp-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        base_ = pattern;
        fs::create_directories(base_ / "root" / "sub");
        fs::create_directories(base_ / "outside");
        // Its name begins with root's name, so a check that compared plain text prefixes would let
        // it through.
        fs::create_directories(base_ / "root2");
        write(base_ / "root2" / "a.json", "{}");
        write(base_ / "root" / "a.json", R"({"a":1,"b":2})");
        write(base_ / "root" / "sub" / "b.yaml", "b: 2\n");
        // 102 bytes: more than the limit of 64 that ReadsOnlyUnderTheRoots passes.
        write(base_ / "root" / "big.json", std::string(100, ' ') + "{}");
        // In UTF-8 the byte E9 leads a three-byte sequence, and the quote after it is no
        // continuation byte.
        write(base_ / "root" / "latin1.json", "{\"caf\xe9\":1}");
        write(base_ / "outside" / "secret.json", R"({"secret":1})");
        fs::create_symlink(base_ / "outside" / "secret.json", base_ / "root" / "escape.json");
        fs::create_symlink(base_ / "outside", base_ / "root" / "escape_dir");
        // A relative target is resolved from the link's own folder, so this reaches root/a.json.
        fs::create_symlink("a.json", base_ / "root" / "inside.json");
        fs::create_symlink(base_ / "root" / "missing.json", base_ / "root" / "dangling.json");
        // A plain open of a FIFO for reading blocks until a writer comes, so a reader that did
        // that would hang the test.
        ASSERT_EQ(mkfifo((base_ / "root" / "pipe.json").c_str(), 0600), 0);
        // The root itself is named through a link: it is resolved once, at start.
        fs::create_symlink(base_ / "root", base_ / "root_link");
        auto roots = resolve_roots({(base_ / "root_link").string()});
        ASSERT_TRUE(roots.ok());
        roots_ = roots.value();
    }
    // remove_all deletes the links themselves and does not follow them.
    void TearDown() override { fs::remove_all(base_); }

    static void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

    fs::path base_;
    Roots roots_;
};

struct FileCase {
    const char* name;
    // A std::string rather than a pointer, as one case carries a NUL that would end a C string.
    std::string path;  // "@" stands for the test's base folder
    const char* text;  // the file's text; nullptr when it is refused
    const char* message_part;
    bool outside;
};

TEST_F(McpFiles, ReadsOnlyUnderTheRoots) {
    // The missing file outside must be refused as outside, not as missing, so the answer does not
    // tell whether it exists. The NUL case gives its length, 8, because the name would otherwise
    // stop at the NUL.
    const FileCase cases[] = {
        {"relative to the root", "a.json", R"({"a":1,"b":2})", "", false},
        {"in a folder below", "sub/b.yaml", "b: 2\n", "", false},
        {"absolute under the root", "@/root/a.json", R"({"a":1,"b":2})", "", false},
        {"absolute through the root's link", "@/root_link/sub/b.yaml", "b: 2\n", "", false},
        {"a link that stays inside", "inside.json", R"({"a":1,"b":2})", "", false},
        {"dot-dot out of the root", "../outside/secret.json", nullptr, "outside the directories", true},
        {"absolute outside", "@/outside/secret.json", nullptr, "outside the directories", true},
        {"a file link escaping", "escape.json", nullptr, "outside the directories", true},
        {"a folder link escaping", "escape_dir/secret.json", nullptr, "outside the directories", true},
        {"a prefix of the root's name", "@/root2/a.json", nullptr, "outside the directories", true},
        {"missing inside", "nothing.json", nullptr, "no such file", false},
        {"missing outside", "../outside/nothing.json", nullptr, "outside the directories", true},
        {"a dangling link", "dangling.json", nullptr, "no such file", false},
        {"a folder", "sub", nullptr, "not a regular file", false},
        {"a FIFO, without waiting on it", "pipe.json", nullptr, "not a regular file", false},
        {"over the input limit", "big.json", nullptr, "102 bytes, over the input limit of 64", false},
        {"not UTF-8", "latin1.json", nullptr, "valid UTF-8", false},
        {"an empty name", "", nullptr, "empty", false},
        {"a NUL in the name", std::string("a.json\0x", 8), nullptr, "NUL", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = c.path;
        // The folder's name is new on each run, so it is put in here: "@/root/a.json" becomes
        // base_ followed by "/root/a.json".
        if (!path.empty() && path[0] == '@') path = base_.string() + path.substr(1);
        auto read = read_file_under_roots(roots_, path, 64);
        if (c.text) {
            ASSERT_TRUE(read.ok()) << read.error().message;
            EXPECT_EQ(read.value().text.view(), c.text);
            // Holds for the cases through root_link and inside.json too, since the path compared
            // is the one after links are resolved.
            EXPECT_TRUE(is_within(roots_.directories[0], read.value().resolved_path));
            continue;
        }
        ASSERT_FALSE(read.ok());
        EXPECT_NE(read.error().message.find(c.message_part), std::string::npos) << read.error().message;
        EXPECT_EQ(read.error().outside, c.outside);
        // A request such as escape.json does not say secret itself, so finding the word would mean
        // the message gave away the link's target. Requests that name it are left out, as a
        // message may repeat them.
        if (path.find("secret") == std::string::npos) {
            EXPECT_EQ(read.error().message.find("secret"), std::string::npos)
                << "names nothing it resolved outside";
        }
    }
}

TEST_F(McpFiles, ReadsAFileLargerThanOneBuffer) {
    // Makes 1 + 1 + 19999 * 2 + 1 = 40001 bytes. The limit passed is exactly that size, so the
    // test also shows that a file as long as the limit is accepted.
    std::string text = "[";
    for (int i = 0; i < 20000; ++i) text += i == 0 ? "1" : ",1";
    text += "]";
    write(base_ / "root" / "long.json", text);
    auto read = read_file_under_roots(roots_, "long.json", text.size());
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_EQ(read.value().text.view(), text);
}

TEST_F(McpFiles, RefusesRootsThatAreNoDirectories) {
    EXPECT_FALSE(resolve_roots({(base_ / "root" / "a.json").string()}).ok());
    EXPECT_FALSE(resolve_roots({(base_ / "none").string()}).ok());
}

TEST_F(McpFiles, ToolsReadFilesWithTheFormatOfTheirName) {
    Server server = ready_server(ToolLimits{roots_, 1 << 20});
    // The call names no format, so reading b: 2 as YAML must come from the .yaml ending.
    const Value yaml = call_result(server, "project", parse(R"({"paths":".b","file":"sub/b.yaml"})"));
    EXPECT_EQ(result_text(yaml), R"({"b":2})");
    const Value escaped =
        call_result(server, "project", parse(R"({"paths":".secret","file":"escape.json"})"));
    const Value error = tool_error(escaped);
    EXPECT_EQ(text_member(error, "kind"), "io");
    EXPECT_NE(text_member(error, "hint").find(roots_.directories[0]), std::string::npos) << "names the roots";
    const Value missing = call_result(server, "outline", parse(R"({"file":"nothing.json"})"));
    EXPECT_NE(text_member(tool_error(missing), "message").find("no such file"), std::string::npos);
}

struct WithinCase {
    const char* root;
    const char* path;
    bool within;
};

TEST(McpWithin, ComparesWholeComponents) {
    // /a/bc starts with the text /a/b but is another folder. The root / already ends in a slash,
    // so adding one before comparing would miss /etc/x.
    const WithinCase cases[] = {
        {"/a/b", "/a/b", true}, {"/a/b", "/a/b/c", true}, {"/a/b", "/a/bc", false},
        {"/a/b", "/a", false},  {"/", "/etc/x", true},    {"/", "/", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_within(c.root, c.path), c.within) << c.root << " " << c.path;
    }
}

}  // namespace
}  // namespace velk::mcp::test
