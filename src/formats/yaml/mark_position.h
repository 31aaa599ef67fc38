#pragma once
// The input position of a YAML mark: libyaml counts lines and characters from 0, the messages from 1.

#include <string_view>

#include "error/input_position.h"
#include "formats/yaml/node_events.h"

namespace velk::yaml {

// Line and column from 1, as the message states them, and the byte offset of the character the
// mark names, found by walking the text's line breaks (CR LF, CR, LF, NEL, LS and PS, as libyaml
// counts them) and characters. A mark past the text gives the text's end.
InputPosition mark_position(std::string_view text, const YamlMark& mark);

}  // namespace velk::yaml
