#pragma once
// What a read along a selection of one chain of keys finds at the chain's end, for a reader that
// builds nothing around it: the objects along the chain stay empty, and the value at its end is
// handed over alone. A string the JSON writer would write as the very bytes it stands in (one
// without escapes, or with only those the writer writes the same) is not built at all: its text,
// quotes included, is left where it stands in the input.

#include <cstddef>
#include <string_view>

#include "document/value.h"

namespace velk {

struct Pluck {
    explicit Pluck(size_t keys) : chain_keys(keys) {}

    // The read's result is the path's one value only when each key of the chain was met once:
    // a key met twice in one object (the later member wins), or missing, or under a value that
    // is not an object, is left to the reader that builds the objects.
    bool found_once() const { return kept_members == chain_keys && ends_found == 1; }

    size_t chain_keys;
    size_t kept_members = 0;  // members read along the chain, at every level
    size_t ends_found = 0;    // of them, those at the chain's end
    // The string's text in the input with its quotes, or empty when `value` holds the value.
    std::string_view json_text;
    Value value;
};

}  // namespace velk
