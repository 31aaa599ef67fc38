#pragma once
// Failures of dotpaths that do not fit the document, and the nearest-name hint they carry.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "document/value.h"
#include "error/app_error.h"
#include "path/dotpath.h"

namespace velk {

// Levenshtein distance over Unicode scalar values of two valid UTF-8 texts.
size_t edit_distance(std::string_view a, std::string_view b);

// The member name nearest to `wanted` within 3 edits; among equally near names the first in key
// order. Names whose length alone puts them out of reach are skipped without computing a distance.
std::optional<std::string> nearest_key(const Object& object, std::string_view wanted);

// `path_not_found` for a member missing from `object`, with the nearest-name hint.
AppError missing_key_error(const Dotpath& path, const Object& object, std::string_view wanted);

// `path_not_found` for a position past the end of an array of `length` elements.
AppError missing_index_error(const Dotpath& path, size_t length);

// `type_mismatch` for a step applied to `found`: a Key expects an object, Index and Each an array.
AppError wrong_kind_error(const Dotpath& path, const PathSegment& segment, const Value& found);

}  // namespace velk
