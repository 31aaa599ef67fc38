#include <yaml.h>

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "formats/yaml/event_stream.h"
#include "formats/yaml/mark_position.h"
#include "formats/yaml/node_events.h"
#include "formats/yaml/value_builder.h"
#include "formats/yaml/yaml.h"
#include "text/position.h"

namespace velk {

using namespace velk::yaml;

namespace {

constexpr const char* kMoreThanOneDocument =
    "deserializing from YAML containing more than one document is not supported";

// Reads the first document's events into the builder, keeping the recordings of anchored nodes
// and the anchor table, and notes why the collection stopped early, if it did.
class DocumentLoader {
public:
    DocumentLoader(YamlEventStream& events, const Selection* selection)
        : events_(events), builder_(recordings_, node_events_, selection) {}

    void load();

    YamlValueBuilder& builder() { return builder_; }
    const std::optional<std::string>& stop_error() const { return stop_error_; }
    const std::optional<YamlMark>& stop_mark() const { return stop_mark_; }

private:
    // Whether the loop should go on after this event.
    bool take(const YamlEvent& event);
    void record_and_feed(const YamlEvent& event, const YamlNodeEvent& node);

    YamlEventStream& events_;
    YamlRecordings recordings_;
    uint64_t node_events_ = 0;
    YamlValueBuilder builder_;
    std::unordered_map<std::string, uint32_t> anchors_;
    // Anchored collections still open: nesting level of their start, recording.
    std::vector<std::pair<size_t, uint32_t>> open_recordings_;
    size_t level_ = 0;
    bool deferring_ = false;
    YamlRecordings pending_;
    std::optional<std::string> stop_error_;
    std::optional<YamlMark> stop_mark_;
};

void DocumentLoader::load() {
    for (;;) {
        const YamlEvent* event = events_.next();
        if (event == nullptr) {
            stop_error_ = events_.error_message();
            stop_mark_ = events_.error_mark();
            break;
        }
        if (!take(*event) || builder_.failed()) break;
    }
    // Events held back behind an alias that needed the final event count.
    builder_.set_final_event_count(node_events_);
    for (size_t i = 0; i < pending_.size() && !builder_.failed() && !builder_.complete(); ++i) {
        builder_.feed(pending_.event(i));
    }
}

bool DocumentLoader::take(const YamlEvent& event) {
    YamlNodeEvent node;
    node.mark = event.mark;
    switch (event.type) {
        case YAML_STREAM_START_EVENT:
            return true;
        case YAML_DOCUMENT_START_EVENT:
            return true;
        case YAML_DOCUMENT_END_EVENT:
        case YAML_STREAM_END_EVENT:
        case YAML_NO_EVENT:
            return false;
        case YAML_ALIAS_EVENT: {
            auto it = anchors_.find(std::string(events_.anchor(event)));
            if (it == anchors_.end()) {
                stop_error_ = "unknown anchor";
                append_line_column(*stop_error_, event.mark.line + 1, event.mark.column + 1);
                stop_mark_ = event.mark;
                return false;
            }
            node.kind = YamlNodeEvent::Kind::Alias;
            node.target = it->second;
            record_and_feed(event, node);
            return true;
        }
        case YAML_SCALAR_EVENT:
            node.kind = YamlNodeEvent::Kind::Scalar;
            node.plain = event.plain;
            node.tag = event.tag;
            node.text = events_.text(event);
            record_and_feed(event, node);
            return true;
        case YAML_SEQUENCE_START_EVENT:
            node.kind = YamlNodeEvent::Kind::SequenceStart;
            node.tag = event.tag;
            record_and_feed(event, node);
            return true;
        case YAML_MAPPING_START_EVENT:
            node.kind = YamlNodeEvent::Kind::MappingStart;
            node.tag = event.tag;
            record_and_feed(event, node);
            return true;
        case YAML_SEQUENCE_END_EVENT:
            node.kind = YamlNodeEvent::Kind::SequenceEnd;
            record_and_feed(event, node);
            return true;
        case YAML_MAPPING_END_EVENT:
            node.kind = YamlNodeEvent::Kind::MappingEnd;
            record_and_feed(event, node);
            return true;
    }
    return false;
}

void DocumentLoader::record_and_feed(const YamlEvent& event, const YamlNodeEvent& node) {
    ++node_events_;
    const bool starts = event.type == YAML_SEQUENCE_START_EVENT || event.type == YAML_MAPPING_START_EVENT;
    const bool ends = event.type == YAML_SEQUENCE_END_EVENT || event.type == YAML_MAPPING_END_EVENT;
    if (ends) --level_;
    if (event.has_anchor) {
        // A later anchor of the same name serves only the aliases after it.
        uint32_t id = recordings_.open();
        anchors_[std::string(events_.anchor(event))] = id;
        recordings_.append(node);
        if (starts) {
            open_recordings_.emplace_back(level_, id);
        } else {
            recordings_.close(id);
        }
    } else if (!open_recordings_.empty()) {
        recordings_.append(node);
        if (ends && open_recordings_.back().first == level_) {
            recordings_.close(open_recordings_.back().second);
            open_recordings_.pop_back();
        }
    }
    if (starts) ++level_;
    // The alias count limit depends on the whole document's event count. While every alias
    // fits the count seen so far, events are converted as they come; from the first one that
    // does not, they wait until the document is complete.
    if (!deferring_ && node.kind == YamlNodeEvent::Kind::Alias && !builder_.alias_fits(node.target)) {
        deferring_ = true;
    }
    if (deferring_) {
        pending_.append(node);
    } else {
        builder_.feed(node);
    }
}

// A failure, with the mark its message states first when it states one.
struct MarkedFailure {
    std::string message;
    std::optional<YamlMark> mark;
};

Result<Value, MarkedFailure> load_document(YamlEventStream& events, const Selection* selection) {
    DocumentLoader loader(events, selection);
    loader.load();
    YamlValueBuilder& builder = loader.builder();

    if (builder.failed()) return MarkedFailure{builder.failure(), builder.failure_mark()};
    if (loader.stop_error()) return MarkedFailure{*loader.stop_error(), loader.stop_mark()};
    if (!builder.complete()) return MarkedFailure{"EOF while parsing a value", std::nullopt};

    // A syntax error right after the first document is reported as such; a further document
    // start (even of an empty document) is refused.
    const YamlEvent* event = events.next();
    if (event == nullptr) return MarkedFailure{events.error_message(), events.error_mark()};
    if (event->type != YAML_STREAM_END_EVENT) return MarkedFailure{kMoreThanOneDocument, std::nullopt};
    return builder.take_root();
}

// The failure with its position, the place its mark names in `text`.
Result<Value, FormatError> placed_in(std::string_view text, Result<Value, MarkedFailure> read) {
    if (read) return std::move(read).value();
    MarkedFailure& failure = read.error();
    FormatError error{std::move(failure.message)};
    if (failure.mark) error.position = mark_position(text, *failure.mark);
    return error;
}

}  // namespace

Result<Value, FormatError> read_yaml(std::string_view text, const Selection* selection) {
    return read_yaml(text, selection, YamlScanner::Fastest);
}

Result<Value, FormatError> read_yaml(std::string_view text, const Selection* selection, YamlScanner scanner) {
    if (scanner == YamlScanner::Fastest) {
        // The block scanner's events are libyaml's as long as the text stays in its style (but
        // for those of unwanted collections, which build nothing and cannot fail). A
        // value read to the end of the stream is thus libyaml's; a failure is, when the rest of
        // the text is in the style too. Otherwise libyaml reads the text afresh, once what the
        // scanner's events built has been given back.
        YamlEventStream events(text, YamlScanner::Fastest, selection);
        Result<Value, MarkedFailure> read = load_document(events, selection);
        if (!events.left_block_style() && (read.ok() || events.rest_in_block_style()))
            return placed_in(text, std::move(read));
    }
    YamlEventStream events(text, YamlScanner::Libyaml);
    return placed_in(text, load_document(events, selection));
}

std::optional<Result<Value, YamlFedFailure>> read_fed_yaml(TextFeed& feed, const Selection* selection,
                                                           YamlScanner scanner) {
    YamlEventStream events(feed, scanner, selection);
    Result<Value, MarkedFailure> read = load_document(events, selection);
    // As for a whole text: the block scanner's result stands only where libyaml's would be the same.
    if (scanner == YamlScanner::Fastest &&
        (events.left_block_style() || (!read && !events.rest_in_block_style())))
        return std::nullopt;
    if (read) return Result<Value, YamlFedFailure>(std::move(read).value());
    YamlFedFailure failure{std::move(read.error().message), std::nullopt};
    if (const std::optional<YamlMark>& mark = read.error().mark)
        failure.mark = YamlFedFailure::Mark{mark->line, mark->column};
    return Result<Value, YamlFedFailure>(std::move(failure));
}

}  // namespace velk
