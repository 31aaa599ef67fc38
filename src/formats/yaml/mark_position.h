#pragma once
// The input position of a YAML mark: libyaml counts lines and characters from 0, the messages from 1.

#include <cstddef>
#include <string_view>

#include "error/input_position.h"
#include "formats/yaml/node_events.h"

namespace velk::yaml {

// Line and column from 1, as the message states them, and the byte offset of the character the
// mark names, found by walking the text's line breaks (CR LF, CR, LF, NEL, LS and PS, as libyaml
// counts them) and characters. A mark past the text gives the text's end.
InputPosition mark_position(std::string_view text, const YamlMark& mark);

// The same walk over a text given in pieces, for one that is not held whole. Pieces must not cut
// a line break or a character: each but the last ends with a line feed.
class MarkWalker {
public:
    explicit MarkWalker(const YamlMark& mark) : mark_(mark) {}

    // Walks on through the next piece; true once the mark's place has been found.
    bool walk(std::string_view piece);
    // The position, once found or once every piece has been walked.
    InputPosition position() const { return InputPosition{mark_.line + 1, mark_.column + 1, offset_}; }

private:
    YamlMark mark_;
    size_t line_ = 0;
    size_t column_ = 0;
    size_t offset_ = 0;  // where the walk stands, in the whole text
    bool first_ = true;
    bool found_ = false;
};

}  // namespace velk::yaml
