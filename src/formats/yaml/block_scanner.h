#pragma once
// The events of YAML written in the plain block style of generated manifests, scanned without
// libyaml: block mappings with plain keys, block sequences, one-line plain and quoted scalars,
// literal and folded block scalars, one-line flow sequences of words and quoted scalars, empty
// flow mappings, comments, and a leading "---", in printable characters. For such a text the
// events are exactly those libyaml gives (with a selection, less those inside the collections it
// does not want); any other text is left to libyaml.

#include <cstddef>
#include <string_view>
#include <vector>

#include "formats/yaml/event_batch.h"
#include "select/route.h"
#include "select/selection.h"
#include "text/text_feed.h"

namespace velk::yaml {

class YamlBlockScanner {
public:
    // With a selection, the events of the collections it does not want are left out but for their
    // start and end (the text is still checked in full); the reader then builds the same value.
    explicit YamlBlockScanner(std::string_view text, const Selection* selection = nullptr)
        : text_(text), root_route_(Route::root_of(selection)) {}
    // A text that arrives through `feed` in windows, each ending after a line feed before a line
    // that starts with content: no node the scanner reads over several lines runs across one.
    explicit YamlBlockScanner(TextFeed& feed, const Selection* selection = nullptr)
        : feed_(&feed), root_route_(Route::root_of(selection)) {}

    // Whether the whole text is in that style.
    static bool accepts(std::string_view text);

    // Replaces the batch's events by the next ones: about `max_events` of them, up to the end of
    // the stream or to the line where the text leaves the style (the batch then ends so).
    void fill(YamlEventBatch& batch, size_t max_events);
    // Whether the text is in that style from where the scanner stands to its end.
    bool scan_rest();

private:
    struct Block {
        bool mapping = false;
        bool indentless = false;  // a sequence at the column of the mapping that holds it
        size_t indent = 0;
        Route route = Route::everything();  // unset below a muted collection
        Route::Elements elements;           // sequences: the routes of their items
        uint64_t items = 0;                 // sequences: items so far
    };
    // Where the line from `begin` ends (its line feed or the end of the text), or kUnreadable
    // when it holds a character libyaml refuses, reads as a line break, or that is a byte order
    // mark. Notes whether it holds characters outside ASCII.
    static constexpr size_t kUnreadable = ~size_t{0};
    size_t line_end(size_t begin, bool& multibyte) const;
    // One line at a time; false where the text leaves the style. Ends with the stream.
    bool step(YamlEventBatch& batch);
    bool content_line(YamlEventBatch& batch, size_t indent, size_t begin, size_t end);
    bool key_line(YamlEventBatch& batch, size_t begin, size_t end);
    bool item_line(YamlEventBatch& batch, size_t begin, size_t end);
    bool value(YamlEventBatch& batch, size_t begin, size_t end);
    // Where the quoted scalar, or the flow sequence of words and quoted scalars, that starts at
    // `begin` ends (after its closing character), or 0 when the line does not hold one the
    // scanner takes.
    size_t double_quoted(YamlEventBatch& batch, size_t begin, size_t end);
    size_t single_quoted(YamlEventBatch& batch, size_t begin, size_t end);
    size_t flow_sequence(YamlEventBatch& batch, size_t begin, size_t end);
    // A literal or folded block scalar: its header on this line, its text on the lines below.
    bool block_scalar(YamlEventBatch& batch, size_t begin, size_t end);
    void close_all(YamlEventBatch& batch);
    // A block collection starts at this line's `indent`, at the place `route` of the selection,
    // or ends.
    void open_block(YamlEventBatch& batch, bool mapping, bool indentless, size_t indent, const Route& route);
    void close_block(YamlEventBatch& batch);
    // Past the end of a window: goes on in the next one, or stays at the end once there is none.
    void next_window();
    bool at_window_end() const { return feed_ != nullptr && position_ >= text_.size(); }
    // The column of a place on the line being read, in characters.
    size_t column_of(size_t position) const;

    // While muted, nothing is emitted.
    void emit(YamlEventBatch& batch, yaml_event_type_t type) {
        if (!muted_) batch.events.emplace_back().type = type;
    }
    void emit_start(YamlEventBatch& batch, yaml_event_type_t type, size_t column);
    void emit_scalar(YamlEventBatch& batch, size_t begin, size_t end, size_t column, bool plain,
                     bool in_texts = false);
    // A quoted scalar whose text, unescaped, ends the batch's store from `text_begin` on.
    void emit_kept_scalar(YamlEventBatch& batch, size_t text_begin, size_t column);

    std::string_view text_;
    TextFeed* feed_ = nullptr;  // null once the text is whole
    size_t position_ = 0;       // where the next line starts
    size_t line_ = 0;           // the number of the line being read, from zero
    size_t line_begin_ = 0;
    bool line_multibyte_ = false;  // the line has characters outside ASCII
    std::vector<Block> blocks_;
    bool started_ = false;
    bool marked_start_ = false;    // the document began with "---"
    bool awaiting_value_ = false;  // a key ended its line: its value is a block on the next lines
    bool ended_ = false;
    const Route root_route_;
    Route value_route_ = Route::everything();  // of the block value a key awaits
    // Inside a collection the selection does not want, which is the block at `muted_level_`
    // (counted from 1): its own start and end are emitted, nothing between them.
    bool muted_ = false;
    size_t muted_level_ = 0;
};

}  // namespace velk::yaml
