/*
 * Checks flat output and raw output against fixed texts. Flat cases run a list of dotpaths over a
 * small document and compare the resulting object, or the failure, with one expected string; a
 * larger case asks for thousands of names in several orders. Raw cases hand a path and a value
 * straight to append_raw_line, so no selection takes part there. Small helpers turn results into
 * plain strings, which lets a table hold successes and failures side by side.
 */
#include "project/flat_raw.h"

#include <gtest/gtest.h>

#include "formats/json/json.h"
#include "path/dotpath.h"
#include "projection_reference.h"
#include "test_helpers.h"

namespace velk {
namespace {

using namespace velk::test;

// The second item has no name. That gap makes .items[].name fail when missing paths are refused
// and give just ["a"] when they are allowed, so adding a name here would break both rows.
Value sample() {
    return obj({
        {"meta", obj({{"name", s("web")}, {"tags", arr({s("x"), s("y")})}})},
        {"items", arr({obj({{"id", u(1)}, {"name", s("a")}}), obj({{"id", u(2)}})})},
        {"size", f(2.5)},
    });
}

// Folds both outcomes into one string: compact JSON on success, "kind: message" on failure. A row
// can expect either, and a wrong error kind shows up as well as a wrong message.
std::string flat_text(const char* paths, bool allow_missing = false) {
    Result<Value> result = flatten_document(sample(), paths_of(paths), allow_missing);
    if (!result) return std::string(kind_name(result.error().kind)) + ": " + message_text(result.error());
    return write_json(result.value(), JsonStyle::compact);
}

// The output key is the last name in the path, and positions after it do not change it:
// .meta.tags[1] gives "tags" holding "y". Keys come out sorted, not in the order asked. With
// missing paths allowed, .nosuch twice gives {}, yet two paths ending in nosuch[] still collide.
TEST(FlattenDocument, Table) {
    const struct {
        const char* paths;
        bool allow_missing;
        const char* expected;
    } cases[] = {
        {".meta.name,.size", false, R"({"name":"web","size":2.5})"},
        {".size,.meta.tags,.meta.name", false, R"({"name":"web","size":2.5,"tags":["x","y"]})"},
        {".items[].id", false, R"({"id":[1,2]})"},
        {".items[0]", false, R"({"items":{"id":1,"name":"a"}})"},
        {".meta.tags", false, R"({"tags":["x","y"]})"},
        {".meta.tags[1]", false, R"({"tags":"y"})"},
        {".meta['tags'][]", false, R"({"tags":["x","y"]})"},
        {".meta.name,.items[0].name", false,
         "name_collision: flat output has a name collision on \"name\"; use the default structured output or "
         "rename with a quoted path"},
        {".size,.size", false,
         "name_collision: flat output has a name collision on \"size\"; use the default structured output or "
         "rename with a quoted path"},
        {".", false,
         "path_syntax: invalid dotpath \".\": --flat needs a named field, but this path has no key"},
        {"[0]", false, "type_mismatch: path [0]: expected an array but found an object"},
        {".items[].name", false, "path_not_found: path .items[].name not found"},
        {".nosuch", true, "{}"},
        {".items[].name", true, R"({"name":["a"]})"},
        {".nosuch.x,.meta.name", true, R"({"name":"web"})"},
        {".nosuch,.nosuch", true, "{}"},
        // The first failure in path order is the one reported.
        {".size,.size,.nosuch", false,
         "name_collision: flat output has a name collision on \"size\"; use the default structured output or "
         "rename with a quoted path"},
        {".size,.nosuch,.size", false, "path_not_found: path .nosuch not found"},
        {".nosuch[],.meta.nosuch[]", true,
         "name_collision: flat output has a name collision on \"nosuch\"; use the default structured output "
         "or "
         "rename with a quoted path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.paths);
        EXPECT_EQ(flat_text(c.paths, c.allow_missing), c.expected);
    }
}

TEST(FlattenDocument, MissingNameAfterSelection) {
    // A path made only of positions fails on the key check, a failing selection first.
    const Value doc = arr({u(1)});
    // [0] finds the 1, so selection succeeds and the absent key is what fails. [3] lies past the
    // single element, and that failure comes before the key check.
    Result<Value> ok_select = flatten_document(doc, paths_of("[0]"), false);
    ASSERT_FALSE(ok_select.ok());
    EXPECT_EQ(ok_select.error().kind, ErrorKind::path_syntax);
    Result<Value> bad_select = flatten_document(doc, paths_of("[3]"), false);
    ASSERT_FALSE(bad_select.ok());
    EXPECT_EQ(bad_select.error().kind, ErrorKind::path_not_found);
}

TEST(FlattenDocument, ManyPathsInEveryOrder) {
    // Thousands of names, asked for ascending, descending and interleaved, give one object in key
    // order, the same bytes whatever the order.
    constexpr int count = 3000;
    std::vector<Object::Member> members;
    std::string expected = "{";
    for (int i = 0; i < count; ++i) {
        // Starting at 10000 gives all names five digits, so byte order equals number order; plain
        // numbers would put k10 before k2. The expected text can therefore be built in the same
        // loop.
        const std::string name = std::to_string(10000 + i).insert(0, 1, 'k');
        if (i) expected += ',';
        expected += '"';
        expected += name;
        expected += "\":";
        expected += std::to_string(i);
        members.emplace_back(name, u(static_cast<uint64_t>(i)));
    }
    expected += "}";
    const Value doc = Value::object(Object::from_members(std::move(members)));
    // An index function must map 0 to 2999 onto that range without repeats, since a repeat would
    // be a name collision. Interleaved takes both ends in turn: j = 0, 1, 2, 3 gives 2999, 0,
    // 2998, 1.
    const struct {
        const char* order;
        int (*index)(int);
    } orders[] = {
        {"ascending", [](int j) { return j; }},
        {"descending", [](int j) { return count - 1 - j; }},
        {"interleaved", [](int j) { return j % 2 ? j / 2 : count - 1 - j / 2; }},
    };
    for (const auto& o : orders) {
        SCOPED_TRACE(o.order);
        std::string paths;
        for (int j = 0; j < count; ++j) {
            if (j) paths += ',';
            paths += ".k";
            paths += std::to_string(10000 + o.index(j));
        }
        Result<Value> flat = flatten_document(doc, paths_of(paths.c_str()), false);
        // Ends the test on failure, before value() is read from a result that holds an error.
        ASSERT_TRUE(flat.ok()) << message_text(flat.error());
        EXPECT_EQ(write_json(flat.value(), JsonStyle::compact), expected);
    }
}

// The raw line of one selected value, or its failure.
Result<std::string> raw_line(const SelectedValue& entry) {
    std::string line;
    Status<> status = append_raw_line(line, entry.path, entry.value);
    if (!status) return std::move(status).error();
    return line;
}

// Strings come out as their own bytes, without quotes or escapes, so "a\nb" spans two lines. A
// whole float keeps its ".0", which tells it from an integer, and no line feed is appended.
TEST(RawLine, Table) {
    const struct {
        Value value;
        const char* line;
    } cases[] = {
        {null(), "null"},
        {b(true), "true"},
        {b(false), "false"},
        {u(18446744073709551615ull), "18446744073709551615"},
        {i(-3), "-3"},
        {f(1.0), "1.0"},
        {f(-0.0), "-0.0"},
        {f(1e16), "1e+16"},
        {s("a\nb"), "a\nb"},
        {s(""), ""},
        {s("tab\t \"q\" \\ \u00e9 "), "tab\t \"q\" \\ \u00e9 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Result<std::string> line = raw_line({".p", c.value});
        ASSERT_TRUE(line.ok());
        EXPECT_EQ(line.value(), c.line);
    }
}

// The path is just text for the message here; it is not looked up in any document. An empty object
// is refused like a filled array.
TEST(RawLine, RefusesArraysAndObjects) {
    Result<std::string> a = raw_line({".meta.tags", arr({s("x")})});
    ASSERT_FALSE(a.ok());
    EXPECT_EQ(a.error().kind, ErrorKind::raw_non_scalar);
    EXPECT_EQ(message_text(a.error()), "raw output requires scalar values, but .meta.tags is an array");
    Result<std::string> o = raw_line({".items[]", obj({})});
    ASSERT_FALSE(o.ok());
    EXPECT_EQ(message_text(o.error()), "raw output requires scalar values, but .items[] is an object");
}

}  // namespace
}  // namespace velk
