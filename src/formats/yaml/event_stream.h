#pragma once
// The events of a YAML text, one at a time, from the block scanner or from libyaml.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "formats/yaml/block_scanner.h"
#include "formats/yaml/event_batch.h"
#include "formats/yaml/yaml.h"

namespace velk::yaml {

class YamlEventStream {
public:
    // With a selection, the block scanner leaves out the events of the collections it does not
    // want but for their start and end.
    YamlEventStream(std::string_view text, YamlScanner scanner, const Selection* selection = nullptr);
    // The events of a text arriving through `feed`.
    YamlEventStream(TextFeed& feed, YamlScanner scanner, const Selection* selection = nullptr);
    YamlEventStream(const YamlEventStream&) = delete;
    YamlEventStream& operator=(const YamlEventStream&) = delete;

    // With the block scanner: whether the text left the style it knows where the events stopped,
    // and whether the text is in that style from where the scanner stands to its end.
    bool left_block_style() const { return batch_.end == YamlEventBatch::End::LeftStyle; }
    bool rest_in_block_style() { return block_ && block_->scan_rest(); }

    // The next event, valid until the next call, or null after a syntax error or the end of what
    // the parser gives. An exception the parser met (out of memory) is thrown here, in its place.
    const YamlEvent* next() {
        if (position_ == batch_.events.size() && !next_batch()) return nullptr;
        return &batch_.events[position_++];
    }
    // The texts of the event `next` gave last.
    std::string_view text(const YamlEvent& e) const { return batch_.text(e); }
    std::string_view anchor(const YamlEvent& e) const { return batch_.anchor(e); }
    // Problem, position and context of the syntax error that stopped the parser.
    const std::string& error_message() const { return batch_.error; }
    const std::optional<YamlMark>& error_mark() const { return batch_.error_mark; }

private:
    static constexpr size_t kBatchEvents = 1024;

    // Moves on to the next batch; false when there is none.
    bool next_batch();

    std::optional<YamlBlockScanner> block_;
    std::optional<YamlEventBatcher> libyaml_;
    YamlEventBatch batch_;
    size_t position_ = 0;
};

}  // namespace velk::yaml
