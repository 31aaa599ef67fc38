#pragma once
// Turns the node events of one YAML document into a Value: scalar resolution, tags, keys,
// aliases (replayed from their recordings), the nesting budget and the alias limits.

#include <cstdint>
#include <string>
#include <vector>

#include "document/value.h"
#include "input/yaml_node_events.h"

namespace velk {

class YamlValueBuilder {
public:
    // `document_events` is the number of node events the document has delivered so far; the
    // replay budget grows with it.
    YamlValueBuilder(const YamlRecordings& recordings, const uint64_t& document_events)
        : recordings_(recordings), document_events_(document_events) {}

    // Does nothing once the root is complete or the conversion failed.
    void feed(const YamlNodeEvent& event);

    bool complete() const { return complete_; }
    bool failed() const { return failed_; }
    // The finished failure message of a failed conversion.
    const std::string& failure() const { return failure_; }
    // Set when aliases replayed far more events than the document holds; final at once.
    bool replay_budget_exceeded() const { return replay_budget_exceeded_; }
    // Aliases followed so far (up to the failure, if any).
    uint64_t alias_jumps() const { return alias_jumps_; }

    Value take_root() { return std::move(root_); }

private:
    struct Frame {
        bool mapping = false;
        bool awaiting_value = false;  // mappings: a key has been read
        std::string key;
        Array items;
        std::vector<Object::Member> members;
        YamlMark mark;
    };

    void scalar(const YamlNodeEvent& e);
    void start(const YamlNodeEvent& e);
    void end();
    void alias(const YamlNodeEvent& e);
    void replay(uint32_t recording);
    void key_from_alias(const YamlNodeEvent& e);
    void add(Value value);
    bool in_key_position() const { return !stack_.empty() && stack_.back().mapping && !stack_.back().awaiting_value; }

    // Location of the node about to be added (or, for a key, of the mapping that holds it).
    std::string location(bool of_key) const;
    void fail(const YamlNodeEvent& at, const std::string& message, bool of_key = false);

    const YamlRecordings& recordings_;
    const uint64_t& document_events_;
    std::vector<Frame> stack_;
    Value root_;
    bool complete_ = false;
    bool failed_ = false;
    bool replay_budget_exceeded_ = false;
    std::string failure_;
    int remaining_depth_ = 128;
    uint64_t alias_jumps_ = 0;
    uint64_t replayed_events_ = 0;
};

}  // namespace velk
