#pragma once
// Content sniffing: JSON, then NDJSON, then TOML, else YAML.

#include <optional>
#include <string_view>

#include "document/value.h"
#include "formats/format.h"
#include "select/selection.h"

namespace velk {

// The format of the text. A text that is one JSON text is read (through the selection) while it is
// recognised, so that it is not read a second time: `json` then holds the document. Other
// formats are only detected; NDJSON lines are validated, not built.
struct Detection {
    InputFormat format;
    std::optional<Value> json;
};
Detection detect_and_read_json(std::string_view text, const Selection* selection = nullptr);

}  // namespace velk
