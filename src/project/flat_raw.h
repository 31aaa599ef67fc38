#pragma once
// Results that drop the document's structure: the flat object keyed by each path's last member
// name, and the bare text of one scalar per raw output line.

#include <string>
#include <string_view>
#include <vector>

#include "document/value.h"
#include "error/result.h"
#include "path/dotpath.h"
#include "project/projection.h"

namespace velk {

// One object mapping each path's last Key name to what it selected (an array for paths with `[]`).
// Fails with the selection's failure, `path_syntax` for a path without a Key, or `name_collision`.
Result<Value> flatten_document(const Value& document, const std::vector<Dotpath>& paths, bool allow_missing);

// Appends the raw line of `value`, selected by the path with text `path`, to `out`; arrays and
// objects fail with `raw_non_scalar`.
Status<> append_raw_line(std::string& out, std::string_view path, const Value& value);

}  // namespace velk
