/*
 * Copies events out of the libyaml parser one at a time into a batch whose strings share a single
 * store. A copied event refers to its texts by offset, since the store may move as it grows and
 * libyaml's own strings go with the next pull. A syntax error or an exception becomes the batch's
 * end state, after the events already copied.
 */
#include "formats/yaml/event_batch.h"

#include <cstring>

namespace velk::yaml {

namespace {

const char* as_chars(const yaml_char_t* text) { return reinterpret_cast<const char*>(text); }

// Copies a text to the batch's store; gives where it starts.
size_t keep(std::string& texts, const char* text, size_t size) {
    // The size before the append is the offset: with 5 bytes stored, a 3-byte text starts at 5.
    const size_t begin = texts.size();
    texts.append(text, size);
    return begin;
}

}  // namespace

void YamlEventBatch::clear() {
    events.clear();
    texts.clear();
    end = End::More;
    error.clear();
    error_mark.reset();
    exception = nullptr;
}

void YamlEventBatcher::append(YamlEventBatch& batch, const yaml_event_t& event) {
    YamlEvent& e = batch.events.emplace_back();
    e.type = event.type;
    e.in_texts = true;
    const yaml_char_t* anchor = nullptr;  // of the node, or named by the alias
    switch (event.type) {
        case YAML_SCALAR_EVENT: {
            const auto& s = event.data.scalar;
            e.mark = {event.start_mark.line, event.start_mark.column};
            e.plain = s.style == YAML_PLAIN_SCALAR_STYLE;
            e.tag = classify_yaml_tag(as_chars(s.tag));
            e.text_size = s.length;
            // Copied by length, so a zero byte inside a scalar survives. For `&a 1` in an empty
            // store, the value lies at 0 and the anchor at 1.
            e.text_begin = keep(batch.texts, as_chars(s.value), s.length);
            anchor = s.anchor;
            break;
        }
        case YAML_SEQUENCE_START_EVENT:
            e.mark = {event.start_mark.line, event.start_mark.column};
            e.tag = classify_yaml_tag(as_chars(event.data.sequence_start.tag));
            anchor = event.data.sequence_start.anchor;
            break;
        case YAML_MAPPING_START_EVENT:
            e.mark = {event.start_mark.line, event.start_mark.column};
            e.tag = classify_yaml_tag(as_chars(event.data.mapping_start.tag));
            anchor = event.data.mapping_start.anchor;
            break;
        case YAML_ALIAS_EVENT:
            e.mark = {event.start_mark.line, event.start_mark.column};
            anchor = event.data.alias.anchor;
            break;
        default:
            break;
    }
    if (anchor != nullptr) {
        e.has_anchor = event.type != YAML_ALIAS_EVENT;
        e.anchor_size = std::strlen(as_chars(anchor));
        e.anchor_begin = keep(batch.texts, as_chars(anchor), e.anchor_size);
    }
}

void YamlEventBatcher::fill(YamlEventBatch& batch, size_t max_events) {
    batch.clear();
    try {
        // Both limits are tested before a pull, so one long scalar can carry the store past
        // `kTextBytes`.
        while (batch.events.size() < max_events && batch.texts.size() < kTextBytes) {
            const yaml_event_t* event = parser_.next();
            if (event == nullptr) {
                batch.end = YamlEventBatch::End::SyntaxError;
                batch.error = parser_.error_message();
                batch.error_mark = parser_.error_mark();
                return;
            }
            append(batch, *event);
            // The flag is still false while the document's end itself is handled, so exactly one
            // more event is pulled: the stream's end or another document's start. As a member it
            // also holds when a batch fills up in between.
            if (event->type == YAML_STREAM_END_EVENT || document_ended_) {
                batch.end = YamlEventBatch::End::Finished;
                return;
            }
            if (event->type == YAML_DOCUMENT_END_EVENT) document_ended_ = true;
        }
    } catch (...) {
        batch.end = YamlEventBatch::End::Exception;
        batch.exception = std::current_exception();
    }
}

}  // namespace velk::yaml
