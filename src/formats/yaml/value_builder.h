#pragma once
// Turns the node events of one YAML document into a Value: scalar resolution, tags, keys,
// aliases (replayed from their recordings), the nesting budget and the alias limits.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "document/value.h"
#include "formats/yaml/node_events.h"
#include "select/route.h"
#include "select/selection.h"
#include "select/tree_builder.h"

namespace velk::yaml {

class YamlValueBuilder {
public:
    // `document_events` is the number of node events the document has delivered so far; the
    // alias count limit grows with it. What aliases replay is bounded by the memory the run may
    // take: past it, `feed` throws std::bad_alloc.
    // With a selection, only the places it wants are built; the rest become placeholders of
    // their kind (see Route), with the same checks and failures as a full build.
    YamlValueBuilder(const YamlRecordings& recordings, const uint64_t& document_events,
                     const Selection* selection)
        : recordings_(recordings),
          document_events_(document_events),
          root_route_(Route::root_of(selection)) {}

    // Does nothing once the root is complete or the conversion failed.
    void feed(const YamlNodeEvent& event);

    bool complete() const { return complete_; }
    bool failed() const { return failed_; }
    // The finished failure message of a failed conversion.
    const std::string& failure() const { return failure_; }
    // The position the failure's message states, when it states one.
    const std::optional<YamlMark>& failure_mark() const { return failure_mark_; }

    // Whether following this alias keeps the alias count within 100 times the events seen so
    // far. Until the document's event count is final, an alias that does not fit must wait.
    bool alias_fits(uint32_t recording) const;
    // From now on the alias count limit is 100 times this count, checked at every alias.
    void set_final_event_count(uint64_t events) {
        jump_limit_ = 100 * events;
        limit_final_ = true;
    }

    Value take_root() { return std::move(root_); }

private:
    struct Frame {
        bool mapping = false;
        bool awaiting_value = false;  // mappings: a key has been read
        Route route = Route::everything();
        Route::Elements elements;  // sequences
        uint64_t count = 0;        // children added so far
        std::string key;
    };

    // Hands one event to the step that handles its kind.
    void apply(const YamlNodeEvent& e);
    void scalar(const YamlNodeEvent& e);
    void start(const YamlNodeEvent& e);
    void end();
    void alias(const YamlNodeEvent& e);
    void replay(uint32_t recording);
    // Adds the bytes a replayed value keeps to the replayed volume; throws past the budget.
    void count_replayed(uint64_t bytes);
    void key_from_alias(const YamlNodeEvent& e);
    // `reach` is the route of the value added, as child_route gave it.
    void add(Route::Reach reach, Value value);
    bool in_key_position() const {
        return depth_ > 0 && frames_[depth_ - 1].mapping && !frames_[depth_ - 1].awaiting_value;
    }
    // The route of the node about to be added at the current place.
    Route child_route();

    // Location of the node about to be added (or, for a key, of the mapping that holds it).
    std::string location(bool of_key) const;
    void fail(const YamlNodeEvent& at, const std::string& message, bool of_key = false);

    const YamlRecordings& recordings_;
    const uint64_t& document_events_;
    const Route root_route_;
    std::vector<Frame> frames_;
    // Collects the children of frame i at level i.
    TreeBuilder tree_;
    size_t depth_ = 0;
    Value root_;
    bool complete_ = false;
    bool failed_ = false;
    std::string failure_;
    std::optional<YamlMark> failure_mark_;
    int remaining_depth_ = 128;
    uint64_t alias_jumps_ = 0;
    uint64_t jump_limit_ = 0;
    bool limit_final_ = false;
    // Replays under way, nested ones included.
    int replaying_ = 0;
    uint64_t replayed_bytes_ = 0;
    // Read from the run's memory budget at the first value a replay keeps.
    uint64_t replay_budget_ = 0;
};

}  // namespace velk::yaml
