#include "select/route.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_helpers.h"

namespace velk {
namespace {

using namespace velk::test;

// How far a reader's route reaches at the place a probe path names: "nothing", "whole" or "along".
std::string reach_at(const Selection& selection, const char* probe) {
    Route route = Route::root_of(&selection);
    if (std::string(probe) != ".") {
        const std::vector<Dotpath> steps = paths_of(probe);
        for (const PathSegment& step : steps.front().segments) {
            if (step.type == PathSegment::Type::Key) {
                route = route.member(step.key);
            } else {
                Route::Elements elements(route);
                route = elements.at(step.index);
            }
        }
    }
    switch (route.reach()) {
        case Route::Reach::Nothing:
            return "nothing";
        case Route::Reach::Whole:
            return "whole";
        case Route::Reach::Along:
            return "along";
    }
    return "?";
}

TEST(Route, ReachAtEachPlace) {
    const struct {
        const char* paths;
        std::vector<std::pair<const char*, const char*>> probes;
    } cases[] = {
        {".", {{".", "whole"}, {".a[3]", "whole"}}},
        {".a.b,.a", {{".", "along"}, {".a", "whole"}, {".b", "nothing"}}},
        {".a,.a.b", {{".a", "whole"}, {".a.b", "whole"}}},
        {".b.x,.a", {{".b", "along"}, {".b.x", "whole"}, {".b.y", "nothing"}, {".a", "whole"}}},
        {".a[2].x,.a[0]",
         {{".a[0]", "whole"}, {".a[1]", "nothing"}, {".a[2]", "along"}, {".a[2].x", "whole"}}},
        // An element named by its index and by `[]` is built whole: that covers both.
        {".a[].x,.a[1].y",
         {{".a[1]", "whole"}, {".a[0]", "along"}, {".a[0].x", "whole"}, {".a[0].y", "nothing"}}},
        {".a[1].y,.a[].x", {{".a[1]", "whole"}, {".a[7].x", "whole"}, {".a[7].y", "nothing"}}},
        {".a[0],.a[]", {{".a[0]", "whole"}, {".a[5]", "whole"}}},
        {"[][].k,[0][1].j", {{"[0]", "whole"}, {"[3][2].k", "whole"}, {"[3][2].j", "nothing"}}},
        {"[0][1].j,[2]",
         {{"[0]", "along"},
          {"[0][1].j", "whole"},
          {"[0][0]", "nothing"},
          {"[1]", "nothing"},
          {"[2]", "whole"}}},
        {".a.b,.", {{".", "whole"}}},
        // Scalars and places past the end of what the paths name.
        {".a", {{".a.b.c", "whole"}, {".z.b", "nothing"}}},
    };
    for (const auto& c : cases) {
        const Selection selection = selection_of(c.paths);
        for (const auto& [probe, reach] : c.probes) {
            EXPECT_EQ(reach_at(selection, probe), reach) << "paths " << c.paths << ", at " << probe;
        }
    }
}

// A member's key is looked up among the keys of its place, one, a few or many: a key is found
// only when every byte matches, whatever it shares with another.
TEST(Route, MemberKeysMatchOnlyWhole) {
    const struct {
        const char* paths;
        std::vector<std::pair<std::string, const char*>> keys;
    } cases[] = {
        {".msg",
         {{"msg", "whole"},
          {"msh", "nothing"},
          {"nsg", "nothing"},
          {"ms", "nothing"},
          {"msgs", "nothing"},
          {"", "nothing"},
          {"MSG", "nothing"}}},
        {R"([""])", {{"", "whole"}, {"a", "nothing"}}},
        {R"(["a.b"])", {{"a.b", "whole"}, {"a.c", "nothing"}, {"a", "nothing"}}},
        {".ab,.ac,.b",
         {{"ab", "whole"}, {"ac", "whole"}, {"ad", "nothing"}, {"b", "whole"}, {"a", "nothing"}}},
        {".k1,.k2,.k3,.k4,.k5,.k6,.k7,.k8,.k9,.k10",
         {{"k1", "whole"}, {"k10", "whole"}, {"k9", "whole"}, {"k0", "nothing"}, {"k11", "nothing"}}},
    };
    for (const auto& c : cases) {
        const Selection selection = selection_of(c.paths);
        const Route root = Route::root_of(&selection);
        for (const auto& [key, reach] : c.keys) {
            const Route member = root.member(key);
            const char* found = member.reach() == Route::Reach::Whole     ? "whole"
                                : member.reach() == Route::Reach::Nothing ? "nothing"
                                                                          : "along";
            EXPECT_STREQ(found, reach) << "paths " << c.paths << ", key " << key;
        }
    }
}

TEST(Route, NoPathsWantNothingAndNoSelectionWantsEverything) {
    const Selection none = build_selection({});
    EXPECT_EQ(Route::root_of(&none).reach(), Route::Reach::Nothing);
    EXPECT_EQ(Route::root_of(nullptr).reach(), Route::Reach::Whole);
}

// Elements are asked for in ascending order, as a reader meets them; the cursor skips the indexes
// of elements it passed without asking.
TEST(Route, ElementsCursorSkipsIndexesPassedBy) {
    const Selection selection = selection_of("[1].a,[4],[9].b");
    Route::Elements elements(Route::root_of(&selection));
    EXPECT_EQ(elements.at(0).reach(), Route::Reach::Nothing);
    EXPECT_EQ(elements.at(3).reach(), Route::Reach::Nothing);
    EXPECT_EQ(elements.at(4).reach(), Route::Reach::Whole);
    EXPECT_EQ(elements.at(9).reach(), Route::Reach::Along);
    EXPECT_EQ(elements.at(10).reach(), Route::Reach::Nothing);
}

}  // namespace
}  // namespace velk
