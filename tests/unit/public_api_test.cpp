// The public library interface gives the same text and the same error facts as the command line.
#include <gtest/gtest.h>
#include <velk/velk.h>

#include "velk_version.h"

namespace {

using velk::api::ErrorKind;
using velk::api::InputFormat;
using velk::api::Options;
using velk::api::OutputFormat;

struct SuccessCase {
    const char* input;
    const char* paths;
    Options options;
    const char* output;
};

TEST(PublicApi, ProjectsWithEachOption) {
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
        EXPECT_TRUE(outcome.ok()) << c.paths << ": " << outcome.error.message;
        EXPECT_EQ(outcome.output, c.output) << c.paths;
    }
}

struct FailureCase {
    const char* input;
    const char* paths;
    Options options;
    velk::api::ErrorKind kind;
    int status;
    const char* message;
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

TEST(PublicApi, VersionIsTheProgramVersion) { EXPECT_EQ(velk::api::version(), velk::kProgramVersion); }

}  // namespace
