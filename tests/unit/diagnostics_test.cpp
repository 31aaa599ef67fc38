/*
 * Tests the messages for paths that do not lead to a value, and the search for a similar key that
 * feeds their hints. The lower tests call edit_distance and nearest_key directly, while the last
 * one parses a path, projects a document with it and compares the full failure text. Distances
 * count characters, and a key more than three edits away is not offered.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "path/dotpath.h"
#include "project/path_diagnostics.h"
#include "project/projection.h"
#include "test_helpers.h"

namespace velk {
namespace {

using namespace velk::test;

// Only the names matter to the search, so every member gets the same value.
Object members(std::initializer_list<const char*> names) {
    Object o;
    for (const char* name : names) o.insert(name, u(1));
    return o;
}

struct HintCase {
    const char* what;
    std::initializer_list<const char*> names;
    const char* wanted;
    const char* hint;  // null: no hint
};

TEST(NearestKey, Table) {
    // Swapping two letters costs two edits, since each is replaced: nmae to name. At equal
    // distance the key that sorts first wins, whatever the order of insertion: cat and bat are
    // both one edit from hat, and bat is given. The name with three accented letters before the x
    // is three edits from "x" by characters but six by bytes, so counting bytes would lose the
    // hint.
    const HintCase cases[] = {
        {"swap costs two", {"name", "labels"}, "nmae", "name"},
        {"tie goes to the first in key order", {"cat", "bat"}, "hat", "bat"},
        {"exactly three edits qualify", {"abcdef"}, "abcxyz", "abcdef"},
        {"four edits do not", {"abcdef"}, "wxyzef", nullptr},
        {"nearest wins even when it sorts last", {"aaaa", "abzz", "zzzzabcd"}, "zzzzabce", "zzzzabcd"},
        {"case matters", {"Name"}, "name", "Name"},
        {"characters, not bytes", {"cafe"}, "caf\u00e9", "cafe"},
        {"multi-byte names at distance three", {"\u00e9\u00e9\u00e9x"}, "x", "\u00e9\u00e9\u00e9x"},
        {"empty wanted name", {"ab", "abcd"}, "", "ab"},
        {"empty member name", {"", "zzzzzz"}, "ab", ""},
        {"nothing within reach", {"metadata", "spec"}, "zzzzzzz", nullptr},
        {"empty object", {}, "a", nullptr},
    };
    for (const HintCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<std::string> hint = nearest_key(members(c.names), c.wanted);
        if (c.hint == nullptr) {
            // The message is evaluated only when the check fails, that is when a hint exists, so
            // an empty optional is not read.
            EXPECT_FALSE(hint.has_value()) << *hint;
        } else {
            ASSERT_TRUE(hint.has_value());
            EXPECT_EQ(*hint, c.hint);
        }
    }
}

TEST(EditDistance, Levenshtein) {
    const struct {
        const char* a;
        const char* b;
        size_t d;
    } cases[] = {
        {"", "", 0},     {"abc", "", 3},           {"", "\u00e9\u00e9", 2}, {"kitten", "sitting", 3},
        {"ab", "ba", 2}, {"caf\u00e9", "cafe", 1}, {"flaw", "lawn", 2},     {"same", "same", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(edit_distance(c.a, c.b), c.d);
        // Insertions one way are deletions the other way, so both orders must give the same
        // distance.
        EXPECT_EQ(edit_distance(c.b, c.a), c.d);
    }
}

// Comparing two names of 100000 characters with a full table would take 10^10 steps, so the search
// has to bound its work by the small distance it accepts. The length difference is a lower bound
// for the distance, which rules out the first key without looking at its characters.
TEST(NearestKey, HugeNamesAnswerAtOnce) {
    const std::string wanted(100000, 'a');
    Object o;
    o.insert(std::string(20 << 20, 'a'), u(1));      // far too long: skipped by length
    o.insert(std::string(99998, 'a') + "bc", u(2));  // two edits, but long
    std::string near = wanted;
    // The change sits in the middle, with long equal runs on both sides. This key also sorts last,
    // so the search must go on after finding the one at two edits.
    near[50000] = 'x';  // one edit
    o.insert(near, u(3));
    // The clock starts after the long strings are built, so only the search is timed.
    const auto start = std::chrono::steady_clock::now();
    std::optional<std::string> hint = nearest_key(o, wanted);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(hint.has_value());
    EXPECT_EQ(*hint, near);
    EXPECT_LT(elapsed, std::chrono::milliseconds(500));
}

// Joins the error kind and its message as "kind: message". A projection that succeeds gives "ok",
// so an unexpected success shows up as a plain mismatch.
std::string failure_text(const Value& doc, const char* path) {
    Result<std::vector<Dotpath>> paths = parse_paths(path);
    EXPECT_TRUE(paths.ok());
    Result<Value> result = project_document(doc, paths.value(), false);
    if (result.ok()) return "ok";
    return std::string(kind_name(result.error().kind)) + ": " + message_text(result.error());
}

TEST(PathFailures, Messages) {
    const Value doc = obj({
        {"metadata", obj({{"name", s("web")}, {"labels", obj({{"app", s("web")}})}})},
        {"items", arr({obj({{"id", u(1)}}), obj({{"id", u(2)}, {"name", s("b")}})})},
        {"count", u(2)},
        {"nothing", null()},
        {"flag", b(true)},
    });
    // A missing key or index is path_not_found; a step applied to a value of the wrong type is
    // type_mismatch. The message repeats the whole path as written, while the hint belongs to the
    // step that failed: in .metdata.name that is the first key, and metadata is one edit away. For
    // .items[].name it is enough that the first item has no name, although the second has one.
    const struct {
        const char* path;
        const char* message;
    } cases[] = {
        {".metadata.nmae", "path_not_found: path .metadata.nmae not found; nearest existing: name"},
        {".metdata.name", "path_not_found: path .metdata.name not found; nearest existing: metadata"},
        {"metadata.Name", "path_not_found: path metadata.Name not found; nearest existing: name"},
        {".metadata.zzzzzzz", "path_not_found: path .metadata.zzzzzzz not found"},
        {".items[5]", "path_not_found: path .items[5] not found; nearest existing: array has 2 element(s)"},
        {".items[].name", "path_not_found: path .items[].name not found"},
        {".count.x", "type_mismatch: path .count.x: expected an object but found a number"},
        {".metadata[0]", "type_mismatch: path .metadata[0]: expected an array but found an object"},
        {".metadata.name[]", "type_mismatch: path .metadata.name[]: expected an array but found a string"},
        {".nothing.x", "type_mismatch: path .nothing.x: expected an object but found null"},
        {".flag.x", "type_mismatch: path .flag.x: expected an object but found a boolean"},
        {".items.x", "type_mismatch: path .items.x: expected an object but found an array"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(failure_text(doc, c.path), c.message);
    }
    // Index 1 is the first one past the end of a one-element array. The path was written without a
    // leading dot and is shown that way.
    EXPECT_EQ(failure_text(arr({u(1)}), "[1]"),
              "path_not_found: path [1] not found; nearest existing: array has 1 element(s)");
}

}  // namespace
}  // namespace velk
