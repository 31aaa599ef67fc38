#pragma once
// The projection engine: applies dotpaths to one document, either as the list of selected values
// (value walk) or as the smallest slice of the document that holds them (structured walk).
// Absent places and wrong kinds fail with `path_not_found` / `type_mismatch`, or select nothing
// when `allow_missing` is set.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "document/value.h"
#include "error/result.h"
#include "path/dotpath.h"
#include "select/selection.h"

namespace velk {

// A selected place without a copy: both pointers borrow from the caller's paths and document.
struct SelectedRef {
    const Dotpath* path;
    const Value* value;
};

// One Key or Index step of `path` from `v`: the value reached, null when the path selects nothing
// here (only under `allow_missing`), or the failure.
Result<const Value*> step_into(const Value& v, const PathSegment& segment, const Dotpath& path,
                               bool allow_missing);

// Copies of every value one path selects, in document order (depth-first across `[]` steps).
Result<std::vector<Value>> select_values(const Value& document, const Dotpath& path, bool allow_missing);

// The places every path selects, in path order and, within a path, in document order.
Result<std::vector<SelectedRef>> select_refs(const Value& document, const std::vector<Dotpath>& paths,
                                             bool allow_missing);

// The smallest slice of the document holding everything the paths select; null when nothing is.
// Fails like the first failing path. Built in one walk along the paths' selection.
Result<Value> project_document(const Value& document, const std::vector<Dotpath>& paths, bool allow_missing);

// The same for a document the caller gives up: selected subtrees are moved out, not copied.
// `selection` is build_selection(paths), made once for many documents.
Result<Value> project_document(Value&& document, const std::vector<Dotpath>& paths,
                               const Selection& selection, bool allow_missing);

}  // namespace velk
