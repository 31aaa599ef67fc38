#pragma once
// YAML events as the reader takes them, a batch at a time: copied out of libyaml's parser, or
// made by the block scanner.

#include <yaml.h>

#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/yaml/event_parser.h"
#include "formats/yaml/node_events.h"

namespace velk::yaml {

// One event as the reader needs it; its texts are held by the batch.
// Marks are kept only where the reader uses them: on scalars, collection starts and aliases.
struct YamlEvent {
    yaml_event_type_t type = YAML_NO_EVENT;
    bool plain = false;       // scalars: written without quotes or block indicator
    bool has_anchor = false;  // scalars and collection starts that are anchored
    bool in_texts = false;    // the texts are in the batch's store, not in the text scanned
    YamlTag tag = YamlTag::None;
    YamlMark mark;          // where the event starts
    size_t text_begin = 0;  // scalars: the value
    size_t text_size = 0;
    size_t anchor_begin = 0;  // the anchor of a node, or the name an alias refers to
    size_t anchor_size = 0;
};

struct YamlEventBatch {
    // How the events end: more may follow, the parser has nothing more to give, or it stopped on a
    // syntax error or an exception (out of memory) right after the last event, or (the block
    // scanner) the text leaves the style it knows.
    enum class End { More, Finished, SyntaxError, Exception, LeftStyle };

    std::vector<YamlEvent> events;
    std::string texts;
    const char* scanned = nullptr;  // the text scanned, when events point into it
    End end = End::More;
    std::string error;                   // SyntaxError: problem, position and context
    std::optional<YamlMark> error_mark;  // SyntaxError: the position the message states first
    std::exception_ptr exception;

    std::string_view text(const YamlEvent& e) const {
        return std::string_view((e.in_texts ? texts.data() : scanned) + e.text_begin, e.text_size);
    }
    std::string_view anchor(const YamlEvent& e) const {
        return std::string_view(texts.data() + e.anchor_begin, e.anchor_size);
    }
    void clear();
};

// Parses a text into batches of events, as far as reading one document needs: up to the end of
// the stream, or the event after the first document's end (which tells whether another follows).
class YamlEventBatcher {
public:
    explicit YamlEventBatcher(std::string_view text) : parser_(text) {}
    explicit YamlEventBatcher(TextFeed& feed) : parser_(feed) {}

    // Replaces the batch's events by the next ones, at most `max_events` of them (and rarely much
    // more than `kTextBytes` of text), or fewer where the parse ends. Failures end the batch;
    // nothing is thrown.
    void fill(YamlEventBatch& batch, size_t max_events);

    static constexpr size_t kTextBytes = size_t{64} << 10;

private:
    void append(YamlEventBatch& batch, const yaml_event_t& event);

    YamlEventParser parser_;
    bool document_ended_ = false;
};

}  // namespace velk::yaml
