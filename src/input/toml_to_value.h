#pragma once
// Flattening a parsed TOML tree into the document model.

#include "document/value.h"
#include "input/toml_tree.h"

namespace velk {

// Strings, integers (by sign), booleans and arrays map directly; finite floats become Float and
// nan and the infinities Null; date-times become their normalised text; tables become objects
// sorted by key. Consumes the node so that strings move rather than copy.
Value tree_to_value(TomlNode&& node);

}  // namespace velk
