#pragma once
// The places of a document that a run will look at. A reader given a filter builds those places
// in full and keeps only kind-preserving stubs elsewhere (empty string, array or object, zero,
// false), while still validating everything: same failures, same positions. Objects on a
// selected route keep every member name (for nearest-name hints) and arrays keep their length.
// A filter that is not whole and names nothing below it selects nothing: the place becomes a
// stub too, so an empty filter only validates the text.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velk {

struct BuildFilter {
    // Declared here and defaulted below the class: the type holds vectors of itself, and some
    // compilers (clang with libstdc++) cannot work out the implicit members while it is incomplete.
    BuildFilter() = default;
    BuildFilter(BuildFilter&& other) noexcept;
    BuildFilter& operator=(BuildFilter&& other) noexcept;
    ~BuildFilter();

    // Build everything below this place.
    bool whole = false;
    // Members to descend into, sorted by key bytes, unique.
    std::vector<std::pair<std::string, BuildFilter>> keys;
    // Array elements to descend into, sorted, unique. When `each` is set, every entry here
    // already includes what `each` asks for (it may simply be whole).
    std::vector<std::pair<uint64_t, BuildFilter>> indexes;
    // What to build in every element of an array.
    std::unique_ptr<BuildFilter> each;
};

inline BuildFilter::BuildFilter(BuildFilter&& other) noexcept = default;
inline BuildFilter& BuildFilter::operator=(BuildFilter&& other) noexcept = default;
inline BuildFilter::~BuildFilter() = default;

}  // namespace velk
