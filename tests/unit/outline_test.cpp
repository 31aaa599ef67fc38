// The outline: every distinct dotpath once, its kinds and count, depth first in key order, cut at
// the depth asked for; the paths it names read back in the path language.
#include <gtest/gtest.h>
#include <velk/velk.h>

#include <string>

#include "path/dotpath.h"
#include "path/path_text.h"

namespace {

using velk::api::InputFormat;
using velk::api::OutlineOptions;

// One document with the exact outline it must give. The outline is compared as a string, so the
// order of the entries, the order of the members within an entry (count, kinds, path, truncated)
// and the absence of spaces all count.
struct OutlineCase {
    const char* name;
    const char* input;
    // Left as {}, this keeps the defaults, under which the YAML case has its format detected; the
    // TOML and NDJSON cases name theirs in `from`.
    OutlineOptions options;
    const char* outline;
};

// Counts run over the whole input, not per parent. In the items case three objects hold n, as
// string, null and string, which gives one entry with count 3 and each kind listed once; x stands
// in one object and gets count 1. With a max_depth of 1, .a holds more and is marked truncated,
// while the empty .e at the same depth is not.
TEST(Outline, ListsEachDistinctPath) {
    const OutlineCase cases[] = {
        {"scalar root", "3", {}, R"({"paths":[{"count":1,"kinds":["number"],"path":"."}]})"},
        {"elements merge and count every value",
         R"({"items":[{"n":"a"},{"n":null,"x":1},{"n":"b"}]})",
         {},
         R"({"paths":[{"count":1,"kinds":["object"],"path":"."},)"
         R"({"count":1,"kinds":["array"],"path":".items"},)"
         R"({"count":3,"kinds":["object"],"path":".items[]"},)"
         R"({"count":3,"kinds":["null","string"],"path":".items[].n"},)"
         R"({"count":1,"kinds":["number"],"path":".items[].x"}]})"},
        {"members in key order, a key needing quotes",
         R"({"b":1,"a.b":true,"a":[]})",
         {},
         R"({"paths":[{"count":1,"kinds":["object"],"path":"."},)"
         R"({"count":1,"kinds":["array"],"path":".a"},)"
         R"({"count":1,"kinds":["boolean"],"path":"[\"a.b\"]"},)"
         R"({"count":1,"kinds":["number"],"path":".b"}]})"},
        {"a path both array and object lists its elements before its members",
         R"([[1],{"k":2}])",
         {},
         R"({"paths":[{"count":1,"kinds":["array"],"path":"."},)"
         R"({"count":2,"kinds":["array","object"],"path":"[]"},)"
         R"({"count":1,"kinds":["number"],"path":"[][]"},)"
         R"({"count":1,"kinds":["number"],"path":"[].k"}]})"},
        {"depth limit marks what holds more",
         R"({"a":{"b":{"c":1}},"e":{},"s":"x"})",
         {.max_depth = 1},
         R"({"paths":[{"count":1,"kinds":["object"],"path":"."},)"
         R"({"count":1,"kinds":["object"],"path":".a","truncated":true},)"
         R"({"count":1,"kinds":["object"],"path":".e"},)"
         R"({"count":1,"kinds":["string"],"path":".s"}]})"},
        {"NDJSON: each line is a document",
         "{\"a\":1}\n\n{\"a\":\"x\",\"b\":[true]}\n",
         {.from = InputFormat::ndjson},
         R"({"paths":[{"count":2,"kinds":["object"],"path":"."},)"
         R"({"count":2,"kinds":["number","string"],"path":".a"},)"
         R"({"count":1,"kinds":["array"],"path":".b"},)"
         R"({"count":1,"kinds":["boolean"],"path":".b[]"}]})"},
        {"YAML detected",
         "a:\n  - 1\n  - 2\n",
         {},
         R"({"paths":[{"count":1,"kinds":["object"],"path":"."},)"
         R"({"count":1,"kinds":["array"],"path":".a"},)"
         R"({"count":2,"kinds":["number"],"path":".a[]"}]})"},
        {"TOML",
         "[t]\nk = 1\n",
         {.from = InputFormat::toml},
         R"({"paths":[{"count":1,"kinds":["object"],"path":"."},)"
         R"({"count":1,"kinds":["object"],"path":".t"},)"
         R"({"count":1,"kinds":["number"],"path":".t.k"}]})"},
    };
    for (const auto& c : cases) {
        const auto outcome = velk::api::outline(c.input, c.options);
        // A failed call ends the whole test, as there is no outline to compare; a differing
        // outline is recorded and the remaining cases still run.
        ASSERT_TRUE(outcome.ok()) << c.name << ": " << outcome.error.message;
        EXPECT_EQ(outcome.output, c.outline) << c.name;
    }
}

TEST(Outline, FailsAsTheReaderDoes) {
    const auto outcome = velk::api::outline("{\"a\":1}\n{\"a\":\n", {.from = InputFormat::ndjson});
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error.kind, velk::api::ErrorKind::parse);
    // The expected text comes from project() on the same input instead of a literal, so both calls
    // must report the broken second line in the same words, and new wording in the reader needs no
    // change here.
    EXPECT_EQ(outcome.error.message,
              velk::api::project("{\"a\":1}\n{\"a\":\n", ".a", {.from = InputFormat::ndjson}).error.message);
}

// Every key step written for an outline parses back to the same key.
TEST(PathText, KeyStepsReadBack) {
    const char* keys[] = {"plain", "with-dash_9", "a.b", "sp ace", "", "say \"hi\"", "it's", "ünï"};
    for (const char* key : keys) {
        std::string path;
        velk::append_key_step(path, key);
        auto parsed = velk::parse_dotpath(path);
        ASSERT_TRUE(parsed.ok()) << path;
        // A key such as a.b must come back as one segment, not as a and b; the check also keeps
        // the index below in range.
        ASSERT_EQ(parsed.value().segments.size(), 1u) << path;
        EXPECT_EQ(parsed.value().segments[0].key, key) << path;
    }
}

}  // namespace
