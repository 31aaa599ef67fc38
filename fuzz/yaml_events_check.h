#pragma once
// Whether the block scanner's events for a text are libyaml's, one for one.

#include <string_view>

#include "formats/yaml/block_scanner.h"
#include "formats/yaml/event_stream.h"

namespace velk::fuzz {

// True when the block scanner leaves the text to libyaml, or when both give the same events
// (kinds, styles, tags, marks and texts) to the end of the stream.
inline bool block_scanner_matches_libyaml(std::string_view text) {
    using yaml::YamlEvent;
    if (!yaml::YamlBlockScanner::accepts(text)) return true;
    yaml::YamlEventStream scanned(text, YamlScanner::Fastest);
    yaml::YamlEventStream parsed(text, YamlScanner::Libyaml);
    for (;;) {
        const YamlEvent* x = scanned.next();
        const YamlEvent* y = parsed.next();
        if (x == nullptr || y == nullptr)
            return x == nullptr && y == nullptr && parsed.error_message().empty();
        if (x->type != y->type || x->plain != y->plain || x->has_anchor != y->has_anchor ||
            x->tag != y->tag || x->mark.line != y->mark.line || x->mark.column != y->mark.column ||
            scanned.text(*x) != parsed.text(*y)) {
            return false;
        }
    }
}

}  // namespace velk::fuzz
