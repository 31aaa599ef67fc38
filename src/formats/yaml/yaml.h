#pragma once
// YAML: reading through libyaml's event parser, writing through its emitter.

#include <string>
#include <string_view>

#include "document/value.h"
#include "error/result.h"
#include "formats/format.h"
#include "select/selection.h"

namespace velk {

// Which scanner reads a YAML text: the block scanner where the text is in the plain block style
// it knows (it gives the events libyaml would), or libyaml always. Only the speed differs.
enum class YamlScanner { Fastest, Libyaml };

// Reads a text holding exactly one YAML document. With a selection, only the places it wants are
// built (see Route); failures are the same either way, and for either scanner.
Result<Value, FormatError> read_yaml(std::string_view text, const Selection* selection = nullptr);
Result<Value, FormatError> read_yaml(std::string_view text, const Selection* selection, YamlScanner scanner);

// Block-style YAML through libyaml's emitter, ending in a line feed.
Result<std::string, FormatError> write_yaml(const Value& value);

}  // namespace velk
