#include "run/path_filter.h"

#include <gtest/gtest.h>

#include "path/dotpath.h"

namespace velk {
namespace {

// A compact text form of a filter: * for whole, {k:...} keys, [n:...] indexes, []:... each.
std::string describe(const BuildFilter& f) {
    if (f.whole) return "*";
    std::string out = "{";
    for (const auto& [k, child] : f.keys) out += k + ":" + describe(child) + ",";
    for (const auto& [n, child] : f.indexes) {
        out += '[';
        out += std::to_string(n);
        out += "]:";
        out += describe(child);
        out += ',';
    }
    if (f.each) out += "[]:" + describe(*f.each) + ",";
    return out + "}";
}

TEST(FilterForPaths, Table) {
    const struct {
        const char* paths;
        const char* filter;
    } cases[] = {
        {".", "*"},
        {".a.b,.a", "{a:*,}"},
        {".a,.a.b", "{a:*,}"},
        {".b.x,.a", "{a:*,b:{x:*,},}"},
        {".a[2].x,.a[0]", "{a:{[0]:*,[2]:{x:*,},},}"},
        // An explicit index beside an each is built whole: that covers both, at a cost linear
        // in the paths.
        {".a[].x,.a[1].y", "{a:{[1]:*,[]:{x:*,},},}"},
        {".a[1].y,.a[].x", "{a:{[1]:*,[]:{x:*,},},}"},
        {".a[0],.a[]", "{a:{[0]:*,[]:*,},}"},
        {"[][].k,[0][1].j", "{[0]:*,[]:{[]:{k:*,},},}"},
        {"[0][1].j,[2]", "{[0]:{[1]:{j:*,},},[2]:*,}"},
        {".a.b,.", "*"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.paths);
        Result<std::vector<Dotpath>> paths = parse_paths(c.paths);
        ASSERT_TRUE(paths.ok());
        EXPECT_EQ(describe(filter_from_trie(build_path_trie(paths.value()))), c.filter);
    }
}

}  // namespace
}  // namespace velk
