/*
 * Pulls libyaml events one at a time, turns each into a node event and feeds it to a value
 * builder, which produces the document. Nodes under an anchor are also recorded on the way, so
 * that the builder can replay them where an alias refers to them. Loading stops at the end of the
 * first document, at a syntax error or unknown anchor, or at a builder failure that can no longer
 * change. Only then are the possible failures ranked, and the parser asked once more to make sure
 * that nothing follows the document.
 */
#include "input/yaml_reader.h"

#include <yaml.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "input/yaml_node_events.h"
#include "input/yaml_value_builder.h"

namespace velk {

namespace {

constexpr const char* kMoreThanOneDocument =
    "deserializing from YAML containing more than one document is not supported";

std::string line_column(const yaml_mark_t& mark) {
    return " at line " + std::to_string(mark.line + 1) + " column " + std::to_string(mark.column + 1);
}

// libyaml's parser over the whole text; released on every path.
class EventParser {
public:
    explicit EventParser(std::string_view text) {
        if (!yaml_parser_initialize(&parser_)) std::abort();  // out of memory
        // The parser reads straight from the caller's memory, so the text must outlive it.
        yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    }
    ~EventParser() {
        release_event();
        yaml_parser_delete(&parser_);
    }
    // An initialised libyaml parser keeps a pointer to itself as its input source and owns its
    // buffers, so a copy would read through, and free, the original's.
    EventParser(const EventParser&) = delete;
    EventParser& operator=(const EventParser&) = delete;

    // The next event, or null after a syntax error.
    const yaml_event_t* next() {
        // The event of the previous call is freed here, so that event and any text viewed in it
        // last only until the next call.
        release_event();
        if (!yaml_parser_parse(&parser_, &event_)) return nullptr;
        has_event_ = true;
        return &event_;
    }

    // Problem, position and context of the syntax error that stopped the parser.
    std::string error_message() const {
        std::string message = parser_.problem ? parser_.problem : "unknown error";
        const yaml_mark_t& problem = parser_.problem_mark;
        if (problem.line != 0 || problem.column != 0) {
            message += line_column(problem);
        } else {
            // Reader errors (bad characters) carry a byte offset instead of a mark.
            size_t index = parser_.error == YAML_READER_ERROR ? parser_.problem_offset : problem.index;
            message += " at position " + std::to_string(index);
        }
        if (parser_.context) {
            message += ", ";
            message += parser_.context;
            const yaml_mark_t& context = parser_.context_mark;
            // The context's position is added only when it is known and differs from the
            // problem's, so the same place is not printed twice.
            if ((context.line != 0 || context.column != 0) &&
                (context.line != problem.line || context.column != problem.column)) {
                message += line_column(context);
            }
        }
        return message;
    }

private:
    void release_event() {
        // The flag keeps an event from being deleted twice, or before one was ever parsed.
        if (has_event_) yaml_event_delete(&event_);
        has_event_ = false;
    }

    yaml_parser_t parser_;
    yaml_event_t event_;
    bool has_event_ = false;
};

const char* as_chars(const yaml_char_t* text) { return reinterpret_cast<const char*>(text); }

// Reads the first document's events into the builder, keeping the recordings of anchored nodes
// and the anchor table, and notes why the collection stopped early, if it did.
class DocumentLoader {
public:
    explicit DocumentLoader(EventParser& parser) : parser_(parser), builder_(recordings_, node_events_) {}

    void load();

    YamlValueBuilder& builder() { return builder_; }
    uint64_t node_events() const { return node_events_; }
    const std::optional<std::string>& stop_error() const { return stop_error_; }

private:
    // Whether the loop should go on after this event.
    bool take(const yaml_event_t& event);
    void record_and_feed(const yaml_event_t& event, YamlNodeEvent node, const yaml_char_t* anchor);

    EventParser& parser_;
    // The recordings and the event count are passed to the builder's constructor, so they have to
    // stay declared before it: members are initialised in declaration order.
    YamlRecordings recordings_;
    uint64_t node_events_ = 0;
    YamlValueBuilder builder_;
    // The recording that each anchor name stands for at this point of the document.
    std::unordered_map<std::string, uint32_t> anchors_;
    // Anchored collections still open: nesting level of their start, recording.
    std::vector<std::pair<size_t, uint32_t>> open_recordings_;
    // How many collections are open around the current event.
    size_t level_ = 0;
    std::optional<std::string> stop_error_;
};

void DocumentLoader::load() {
    for (;;) {
        const yaml_event_t* event = parser_.next();
        if (event == nullptr) {
            stop_error_ = parser_.error_message();
            return;
        }
        if (!take(*event)) return;
        if (builder_.failed()) {
            // A conversion failure is final unless the alias count may still turn out to exceed
            // the limit, which depends on how many events the whole document has.
            if (builder_.replay_budget_exceeded() || builder_.alias_jumps() <= 100 * node_events_) return;
        }
    }
}

bool DocumentLoader::take(const yaml_event_t& event) {
    YamlNodeEvent node;
    node.mark = {event.start_mark.line, event.start_mark.column};
    switch (event.type) {
        case YAML_STREAM_START_EVENT: return true;
        case YAML_DOCUMENT_START_EVENT: return true;
        case YAML_DOCUMENT_END_EVENT:
        case YAML_STREAM_END_EVENT:
        // The document's end is consumed here, so the parser's next event tells whether anything
        // follows. A stream without a document ends here too, leaving the builder incomplete.
        case YAML_NO_EVENT: return false;
        case YAML_ALIAS_EVENT: {
            auto it = anchors_.find(as_chars(event.data.alias.anchor));
            if (it == anchors_.end()) {
                stop_error_ = "unknown anchor" + line_column(event.start_mark);
                return false;
            }
            node.kind = YamlNodeEvent::Kind::Alias;
            // The name is resolved to a recording now, so a replay of this alias still means the
            // same node after the name has been given to another.
            node.target = it->second;
            record_and_feed(event, node, nullptr);
            return true;
        }
        case YAML_SCALAR_EVENT: {
            const auto& s = event.data.scalar;
            node.kind = YamlNodeEvent::Kind::Scalar;
            node.plain = s.style == YAML_PLAIN_SCALAR_STYLE;
            node.tag = classify_yaml_tag(as_chars(s.tag));
            // This view borrows the event's memory. The explicit length keeps zero bytes inside
            // the scalar.
            node.text = std::string_view(as_chars(s.value), s.length);
            record_and_feed(event, node, s.anchor);
            return true;
        }
        case YAML_SEQUENCE_START_EVENT:
            node.kind = YamlNodeEvent::Kind::SequenceStart;
            node.tag = classify_yaml_tag(as_chars(event.data.sequence_start.tag));
            record_and_feed(event, node, event.data.sequence_start.anchor);
            return true;
        case YAML_MAPPING_START_EVENT:
            node.kind = YamlNodeEvent::Kind::MappingStart;
            node.tag = classify_yaml_tag(as_chars(event.data.mapping_start.tag));
            record_and_feed(event, node, event.data.mapping_start.anchor);
            return true;
        case YAML_SEQUENCE_END_EVENT:
            node.kind = YamlNodeEvent::Kind::SequenceEnd;
            record_and_feed(event, node, nullptr);
            return true;
        case YAML_MAPPING_END_EVENT:
            node.kind = YamlNodeEvent::Kind::MappingEnd;
            record_and_feed(event, node, nullptr);
            return true;
    }
    return false;
}

// Counts the event, records it if it lies in an anchored node, then feeds it. In `a: &x [1, [2]]`
// the outer sequence starts at level 1 and is noted with it. The inner end brings the level back
// to 2, which does not match; the outer end brings it to 1, which closes the recording.
void DocumentLoader::record_and_feed(const yaml_event_t& event, YamlNodeEvent node, const yaml_char_t* anchor) {
    ++node_events_;
    const bool starts = event.type == YAML_SEQUENCE_START_EVENT || event.type == YAML_MAPPING_START_EVENT;
    const bool ends = event.type == YAML_SEQUENCE_END_EVENT || event.type == YAML_MAPPING_END_EVENT;
    // Lowered before the comparison below, so that an end event has the level its start had.
    if (ends) --level_;
    if (anchor != nullptr) {
        // A later anchor of the same name serves only the aliases after it.
        uint32_t id = recordings_.open();
        anchors_[as_chars(anchor)] = id;
        // One append serves the enclosing open recordings as well, since a recording is a range of
        // positions in a shared sequence of events.
        recordings_.append(node);
        if (starts) {
            open_recordings_.emplace_back(level_, id);
        } else {
            // A scalar is a whole node in one event, so its recording is closed at once.
            recordings_.close(id);
        }
    } else if (!open_recordings_.empty()) {
        recordings_.append(node);
        // Only the innermost open recording can end here, because anchored collections nest and no
        // two open ones started at the same level.
        if (ends && open_recordings_.back().first == level_) {
            recordings_.close(open_recordings_.back().second);
            open_recordings_.pop_back();
        }
    }
    if (starts) ++level_;
    builder_.feed(node);
}

}  // namespace

// The order of the checks decides which failure is reported when several apply: the repetition
// limit first, then a failed conversion, then a syntax error or unknown anchor, and last a missing
// value.
Result<Value, ReadError> read_yaml(std::string_view text) {
    EventParser parser(text);
    DocumentLoader loader(parser);
    loader.load();
    YamlValueBuilder& builder = loader.builder();

    // The limit is tested against the events counted by the end of loading: a document of 3 node
    // events allows 300 alias jumps.
    if (builder.replay_budget_exceeded() || builder.alias_jumps() > 100 * loader.node_events()) {
        return ReadError{"repetition limit exceeded"};
    }
    if (builder.failed()) return ReadError{builder.failure()};
    if (loader.stop_error()) return ReadError{*loader.stop_error()};
    if (!builder.complete()) return ReadError{"EOF while parsing a value"};

    // Anything after the first document, even a syntax error, means a further document.
    const yaml_event_t* event = parser.next();
    if (event == nullptr || event->type != YAML_STREAM_END_EVENT) return ReadError{kMoreThanOneDocument};
    return builder.take_root();
}

}  // namespace velk
