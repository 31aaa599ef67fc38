#pragma once
// YAML: reading through libyaml's event parser, writing through its emitter.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "document/value.h"
#include "error/result.h"
#include "formats/format.h"
#include "select/selection.h"
#include "text/text_feed.h"

namespace velk {

// Which scanner reads a YAML text: the block scanner where the text is in the plain block style
// it knows (it gives the events libyaml would), or libyaml always. Only the speed differs.
enum class YamlScanner { Fastest, Libyaml };

// Reads a text holding exactly one YAML document. With a selection, only the places it wants are
// built (see Route); failures are the same either way, and for either scanner.
Result<Value, FormatError> read_yaml(std::string_view text, const Selection* selection = nullptr);
Result<Value, FormatError> read_yaml(std::string_view text, const Selection* selection, YamlScanner scanner);

// A failure of a YAML text read through a feed, with the place its message states first as
// libyaml marks it (lines and characters from 0), when it states one: the byte that names is
// found from the text afterwards.
struct YamlFedFailure {
    struct Mark {
        size_t line = 0;
        size_t column = 0;
    };
    std::string message;
    std::optional<Mark> mark;
};

// Reads the one document of a YAML text that arrives through `feed` (see YamlBlockScanner for the
// windows it hands over), with the same value or failure as read_yaml gives for the whole text.
// Absent when the block scanner, which the Fastest scanner is, cannot tell: libyaml must then
// read the text afresh.
std::optional<Result<Value, YamlFedFailure>> read_fed_yaml(TextFeed& feed, const Selection* selection,
                                                           YamlScanner scanner);

// Block-style YAML through libyaml's emitter, ending in a line feed.
Result<std::string, FormatError> write_yaml(const Value& value);

}  // namespace velk
