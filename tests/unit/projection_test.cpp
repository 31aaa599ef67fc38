/*
 * Checks the projection of a document onto a set of paths, mostly through tables of paths and
 * expected text. project_text runs project_document on a borrowed document, compares it with the
 * reference slices merged path by path, and then with runs that are given the document to take
 * apart, so one table row covers several routes to the same answer. Further tests look at the
 * reference functions themselves and at the value walk, which lists selected values instead of
 * rebuilding the structure around them.
 */
#include "project/projection.h"

#include <gtest/gtest.h>

#include "formats/json/json.h"
#include "path/dotpath.h"
#include "projection_reference.h"
#include "test_helpers.h"

namespace velk {
namespace {

using namespace velk::test;

// The members are not written in name order here, while the expected texts have labels before
// name: results come out sorted by name.
Value deployment() {
    return obj({
        {"metadata", obj({{"name", s("web")}, {"labels", obj({{"app", s("web")}})}})},
        {"spec", obj({{"replicas", u(3)},
                      {"ports", arr({obj({{"port", u(80)}, {"name", s("a")}}),
                                     obj({{"port", u(443)}, {"name", s("b")}})})}})},
    });
}

// The slice built path by path with project_path, merge_nodes and finish_slice.
Result<Value> merged_slices(const Value& doc, const std::vector<Dotpath>& paths, bool allow_missing) {
    // Stays empty until a path selects something, so a run where none does ends as a null value
    // and not as an empty object.
    std::optional<SliceNode> accumulated;
    for (const Dotpath& path : paths) {
        Result<std::optional<SliceNode>> node = project_path(doc, path, allow_missing);
        // The first failing path in the order given decides the error, and later paths are not
        // looked at.
        if (!node) return std::move(node).error();
        if (!node.value()) continue;
        // The accumulated node goes first because merge_nodes prefers the earlier of two whole
        // nodes.
        accumulated = accumulated ? merge_nodes(std::move(*accumulated), std::move(*node.value()))
                                  : std::move(*node.value());
    }
    return accumulated ? finish_slice(std::move(*accumulated)) : Value();
}

// A failure becomes text as well, so tables can hold results and errors in the same column and a
// differing error shows up as a plain string mismatch.
std::string result_text(const Result<Value>& result) {
    if (!result) return std::string(kind_name(result.error().kind)) + ": " + message_text(result.error());
    return write_json(result.value(), JsonStyle::compact);
}

// The document given up to the projection, which then moves what it selects out of it and keeps
// in place the containers whose every member or element it wants: as a copy of `doc`, and as the
// JSON reader builds it for the paths, holding only the members they want (its failures may name
// fewer nearest keys, as such a run reads the document again for them: only the kind is compared).
void expect_same_when_given_up(const Value& doc, const std::vector<Dotpath>& paths, bool allow_missing,
                               const Result<Value>& expected) {
    // The same selection goes to the reader and to the projection. The document read holds only
    // the members this selection wants, so projecting it with a different one could miss values
    // that the source has.
    const Selection selection = build_selection(paths);
    // The copy is what gets moved from; doc itself must stay intact, as it is written out as JSON
    // below.
    Value copy = doc;
    EXPECT_EQ(result_text(project_document(std::move(copy), paths, selection, allow_missing)),
              result_text(expected));
    Result<Value, FormatError> read = read_json(write_json(doc, JsonStyle::compact), &selection);
    // A fatal check returns from the function it stands in, which therefore has to be void;
    // project_text still goes on and returns its text.
    ASSERT_TRUE(read.ok());
    Result<Value> from_read = project_document(std::move(read).value(), paths, selection, allow_missing);
    // Success must agree before the branch below, which is chosen by the expected result but then
    // asks from_read for its error.
    ASSERT_EQ(from_read.ok(), expected.ok()) << result_text(from_read);
    if (expected.ok()) {
        EXPECT_EQ(result_text(from_read), result_text(expected));
    } else {
        EXPECT_EQ(from_read.error().kind, expected.error().kind);
    }
}

// Projection result in compact JSON, or the failure's kind and message. project_document builds
// the slice in one walk; it must agree with merging the single paths' slices, and give the same
// when the document is given up to it.
std::string project_text(const Value& doc, const char* paths, bool allow_missing = false) {
    const std::vector<Dotpath> parsed = paths_of(paths);
    // This overload gets a const document and leaves it unchanged, so the two comparisons below
    // start from the same input.
    const Result<Value> projected = project_document(doc, parsed, allow_missing);
    std::string text = result_text(projected);
    EXPECT_EQ(text, result_text(merged_slices(doc, parsed, allow_missing))) << paths;
    expect_same_when_given_up(doc, parsed, allow_missing, projected);
    return text;
}

// The expected text is compact JSON, or the error as "kind: message".
struct Case {
    const char* paths;
    const char* expected;
};

TEST(ProjectDocument, StructuredWalk) {
    const Value doc = deployment();
    // In the fourth row the first path takes element 1 whole and the second takes only the port of
    // element 0, so the result is {"port":80} followed by all of element 1: document order,
    // whatever the order of the paths. With .spec.ports[1].port alone, the one element left moves
    // to the front of its array.
    const Case cases[] = {
        {".metadata.name,.spec.replicas", R"({"metadata":{"name":"web"},"spec":{"replicas":3}})"},
        {".spec.ports[1].port", R"({"spec":{"ports":[{"port":443}]}})"},
        {".spec.ports[].port", R"({"spec":{"ports":[{"port":80},{"port":443}]}})"},
        {".spec.ports[1],.spec.ports[0].port", R"({"spec":{"ports":[{"port":80},{"name":"b","port":443}]}})"},
        {".metadata,.metadata.name", R"({"metadata":{"labels":{"app":"web"},"name":"web"}})"},
        {".metadata.name,.metadata", R"({"metadata":{"labels":{"app":"web"},"name":"web"}})"},
        {".spec.ports[].port,.spec.ports[0]", R"({"spec":{"ports":[{"name":"a","port":80},{"port":443}]}})"},
        {".spec.replicas,.spec.replicas", R"({"spec":{"replicas":3}})"},
        {"metadata.labels.app,spec['replicas']",
         R"({"metadata":{"labels":{"app":"web"}},"spec":{"replicas":3}})"},
        {".spec.ports[1].name,.spec.ports[].port",
         R"({"spec":{"ports":[{"port":80},{"name":"b","port":443}]}})"},
        // Failures name the whole path, also inside a fan-out.
        {".spec.ports[].name.x",
         "type_mismatch: path .spec.ports[].name.x: expected an object but found a string"},
        {".metadata.name,.nosuch", "path_not_found: path .nosuch not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paths);
        EXPECT_EQ(project_text(doc, c.paths), c.expected);
    }
}

TEST(ProjectDocument, RootPathSelectsEverything) {
    const Value doc = deployment();
    const std::string whole = write_json(doc, JsonStyle::compact);
    for (const char* paths : {".", ".metadata.name,.", ".,.spec.ports[0]"}) {
        SCOPED_TRACE(paths);
        EXPECT_EQ(project_text(doc, paths), whole);
    }
    // The other paths still fail as they would alone.
    EXPECT_EQ(project_text(doc, ".,.nosuch"), "path_not_found: path .nosuch not found");
    // Under allow_missing the absent path adds nothing, and the root path still brings in the
    // whole document.
    EXPECT_EQ(project_text(doc, ".,.nosuch", true), whole);
}

TEST(ProjectDocument, ArraysCompactInDocumentOrder) {
    const Value doc = arr({u(10), u(20), u(30)});
    // Elements that are not selected leave no gap: [2] gives one element and not two nulls before
    // it. [3] equals the array's size, so it is the first index out of range, and the error tells
    // the size.
    const Case cases[] = {
        {"[2]", "[30]"},
        {"[2],[0]", "[10,30]"},
        {"[]", "[10,20,30]"},
        {"[1],[]", "[10,20,30]"},
        {"[3]", "path_not_found: path [3] not found; nearest existing: array has 3 element(s)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paths);
        EXPECT_EQ(project_text(doc, c.paths), c.expected);
    }
    // On an empty array [] succeeds even when missing paths are not allowed, since it asks for no
    // particular element, and the array itself stays in the result. [0] does name an element and
    // fails.
    const Value items = obj({{"items", arr({})}});
    EXPECT_EQ(project_text(items, ".items[]"), R"({"items":[]})");
    EXPECT_EQ(project_text(items, ".items[0]"),
              "path_not_found: path .items[0] not found; nearest existing: array has 0 element(s)");
}

TEST(ProjectDocument, AllowMissing) {
    const Value doc = deployment();
    // A value of the wrong type counts as missing here too: .spec.replicas.x steps into a number
    // and gives null instead of a type mismatch. A fan-out whose elements all lack the member
    // still keeps its array, as [], while .nosuch leaves nothing at all.
    const Case cases[] = {
        {".nosuch", "null"},
        {".metadata.name,.nosuch", R"({"metadata":{"name":"web"}})"},
        {".spec.ports[].nosuch", R"({"spec":{"ports":[]}})"},
        {".spec.replicas.x", "null"},
        {".spec.ports[5],.spec.ports[1].name", R"({"spec":{"ports":[{"name":"b"}]}})"},
        {".metadata[0],.metadata[]", "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paths);
        EXPECT_EQ(project_text(doc, c.paths, true), c.expected);
    }
}

TEST(ProjectDocument, PlacesThatSelectNothingDropOut) {
    // Members and elements whose slice is empty leave their object or array, before, after and
    // between those that stay, also when the container is kept where it stands.
    const Value doc = obj({
        {"m", obj({{"a", u(1)}, {"c", obj({{"x", u(2)}})}, {"e", u(3)}})},
        {"list", arr({obj({{"a", u(1)}}), obj({{"a", obj({{"b", u(2)}})}}), obj({{"a", s("t")}}),
                      obj({{"a", obj({{"b", u(4)}})}})})},
    });
    // For .list[].a.b the elements 0 and 2 hold a number and a string under a, so they drop out
    // and elements 1 and 3 close up. Objects and arrays differ when nothing is left: .list[].a.b.c
    // keeps list as [], but .m.a.x,.m.e.x drops m as well and gives null.
    const Case cases[] = {
        {".m.a.x,.m.c.x", R"({"m":{"c":{"x":2}}})"},
        {".m.c.x,.m.e.x", R"({"m":{"c":{"x":2}}})"},
        {".m.a,.m.c.x.y,.m.e", R"({"m":{"a":1,"e":3}})"},
        {".m.a.x,.m.e.x", "null"},
        {".list[].a.b", R"({"list":[{"a":{"b":2}},{"a":{"b":4}}]})"},
        {".list[].a.b.c", R"({"list":[]})"},
        {".list[].a.b,.m.c", R"({"list":[{"a":{"b":2}},{"a":{"b":4}}],"m":{"c":{"x":2}}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paths);
        EXPECT_EQ(project_text(doc, c.paths, true), c.expected);
    }
}

TEST(ProjectDocument, ScalarDocument) {
    // A document need not be a container: the root path returns the scalar itself, and a path into
    // it fails or, when missing paths are allowed, gives null.
    EXPECT_EQ(project_text(u(5), "."), "5");
    EXPECT_EQ(project_text(u(5), ".a"), "type_mismatch: path .a: expected an object but found a number");
    EXPECT_EQ(project_text(u(5), ".a", true), "null");
}

TEST(ProjectDocument, MovingOutLeavesTheSameResult) {
    const Value doc = deployment();
    // The first row wants element 0 of ports twice, once for its port and once whole, so a value
    // moved out for one path must still reach the result for the other.
    for (const char* paths : {".spec.ports[].port,.spec.ports[0],.metadata", ".", ".metadata.name"}) {
        SCOPED_TRACE(paths);
        // Only this copy is given up; doc is needed again for project_text in the same pass and in
        // the next ones.
        Value owned = doc;
        const std::vector<Dotpath> parsed = paths_of(paths);
        Result<Value> moved = project_document(std::move(owned), parsed, build_selection(parsed), false);
        ASSERT_TRUE(moved.ok());
        EXPECT_EQ(write_json(moved.value(), JsonStyle::compact), project_text(doc, paths));
    }
}

TEST(MergeNodes, WholeWinsAndPartialsUnite) {
    const Value doc = deployment();
    // The nodes borrow from doc, which must therefore outlive them. The path has to select
    // something, because the optional is dereferenced without a check.
    auto node = [&doc](const char* path) {
        return std::move(*project_path(doc, paths_of(path)[0], false).value());
    };
    // A Whole earlier or later absorbs the partial node.
    const Value spec_only = obj({{"spec", *doc.as_object().find("spec")}});
    EXPECT_EQ(finish_slice(merge_nodes(node(".spec"), node(".spec.replicas"))), spec_only);
    EXPECT_EQ(finish_slice(merge_nodes(node(".spec.ports[0]"), node(".spec"))), spec_only);
    SliceNode whole_later = merge_nodes(node(".spec.replicas"), node("."));
    // The type is looked at before finish_slice, which consumes the node.
    EXPECT_EQ(whole_later.type, SliceNode::Type::Whole);
    EXPECT_EQ(finish_slice(std::move(whole_later)), doc);
    // Partial objects keep every name of either side, sorted.
    SliceNode both = merge_nodes(node(".spec.replicas"), node(".metadata.name"));
    ASSERT_EQ(both.type, SliceNode::Type::PartialObject);
    ASSERT_EQ(both.members.size(), 2u);
    // The replicas path was merged first, so finding metadata in front shows that the order comes
    // from the names and not from the merge.
    EXPECT_EQ(both.members[0].name, "metadata");
    EXPECT_EQ(both.members[1].name, "spec");
}

TEST(ProjectPath, EachAlwaysGivesAnArrayNode) {
    const Value doc = obj({{"xs", arr({u(1), u(2)})}});
    // The elements are numbers and have no y, so none remains, yet the result is an empty array
    // and not an absent node.
    Result<std::optional<SliceNode>> node = project_path(doc, paths_of(".xs[].y")[0], true);
    ASSERT_TRUE(node.ok());
    ASSERT_TRUE(node.value().has_value());
    EXPECT_EQ(finish_slice(std::move(*node.value())), obj({{"xs", arr({})}}));
    // Here the array itself is missing, so there is nothing to hold an empty array and the path
    // selects nothing.
    Result<std::optional<SliceNode>> none = project_path(doc, paths_of(".zs[]")[0], true);
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none.value().has_value());
}

TEST(ValueWalk, SelectsInPathThenDocumentOrder) {
    const Value doc = deployment();
    Result<std::vector<SelectedValue>> selected =
        collect_selected(doc, paths_of(".spec.ports[].port,.metadata.name,.spec.replicas"), false);
    ASSERT_TRUE(selected.ok());
    // Unlike a projection, the list follows the order of the paths, so .spec.ports comes before
    // .metadata. A fan-out adds one entry per element, each tagged with the path as written,
    // without an index.
    const std::vector<std::pair<std::string, Value>> expected = {{".spec.ports[].port", u(80)},
                                                                 {".spec.ports[].port", u(443)},
                                                                 {".metadata.name", s("web")},
                                                                 {".spec.replicas", u(3)}};
    ASSERT_EQ(selected.value().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(selected.value()[i].path, expected[i].first);
        EXPECT_EQ(selected.value()[i].value, expected[i].second);
    }
}

TEST(ValueWalk, NestedFanOutIsDepthFirst) {
    const Value doc = arr({arr({u(1), u(2)}), arr({}), arr({u(3)})});
    // The empty inner array adds no value and is no failure, even though missing paths are not
    // allowed.
    Result<std::vector<Value>> values = select_values(doc, paths_of("[][]")[0], false);
    ASSERT_TRUE(values.ok());
    EXPECT_EQ(values.value(), (std::vector<Value>{u(1), u(2), u(3)}));
}

TEST(ValueWalk, FailuresAndAllowMissing) {
    // Only the middle element lacks a. A strict walk fails as a whole because of it and names b,
    // the member which that element does have; a lenient walk skips it and returns 1 and 3.
    const Value doc = obj({{"xs", arr({obj({{"a", u(1)}}), obj({{"b", u(2)}}), obj({{"a", u(3)}})})}});
    const Dotpath path = paths_of(".xs[].a")[0];
    Result<std::vector<Value>> strict = select_values(doc, path, false);
    ASSERT_FALSE(strict.ok());
    EXPECT_EQ(message_text(strict.error()), "path .xs[].a not found; nearest existing: b");
    Result<std::vector<Value>> lenient = select_values(doc, path, true);
    ASSERT_TRUE(lenient.ok());
    EXPECT_EQ(lenient.value(), (std::vector<Value>{u(1), u(3)}));

    Result<std::vector<Value>> scalar = select_values(u(5), paths_of(".a")[0], true);
    // Stepping into a scalar counts as missing here, so the call succeeds with an empty list.
    ASSERT_TRUE(scalar.ok());
    EXPECT_TRUE(scalar.value().empty());
    Result<std::vector<Value>> root = select_values(u(5), paths_of(".")[0], false);
    ASSERT_TRUE(root.ok());
    EXPECT_EQ(root.value(), std::vector<Value>{u(5)});
}

TEST(ValueWalk, DuplicatePathsSelectTwice) {
    const Value doc = obj({{"a", u(1)}});
    Result<std::vector<SelectedValue>> selected = collect_selected(doc, paths_of(".a,.a"), false);
    ASSERT_TRUE(selected.ok());
    // The list keeps duplicates, while a projection of the same path given twice holds the value
    // once.
    EXPECT_EQ(selected.value().size(), 2u);
}

}  // namespace
}  // namespace velk
