#include "formats/yaml/tree_floor.h"

#include <yaml.h>

#include <cstdint>
#include <functional>
#include <new>
#include <vector>

#include "document/compact_string.h"
#include "formats/yaml/event_stream.h"
#include "formats/yaml/scalar_forms.h"

namespace velk {

namespace {

using floor_count::block;
using floor_count::Held;
using floor_count::kElementBytes;
using floor_count::LevelPeaks;
using floor_count::string_block;

// The value builder refuses a collection nested below this many others.
constexpr size_t kDeepestNesting = 128;

// Keys are told apart by a hash of their text: the events' texts do not outlive their batch. Two
// keys of different hashes certainly differ; two of the same hash are taken to be equal, which
// only leaves a member out that stays.
using PendingMember = floor_count::PendingMember<uint64_t>;

struct Frame {
    bool mapping = false;
    bool awaiting_value = false;  // a mapping's key is read, its value not yet
    Held below;                   // the blocks below a sequence's items so far
    size_t items = 0;             // a sequence's items so far
    size_t first_member = 0;      // a mapping's members start here in the member list
};

// The tally of the events a YAML text gives, as the value builder takes them with every place
// kept: what each collection holds once it ends, and what the open ones hold so far.
class FloorTally {
public:
    // Takes one event; false once the builder would stop here: at the end of the document, or at
    // an event it would fail on or that the tally does not follow.
    bool take(const yaml::YamlEvent& event, std::string_view text);

    // What the builder holds after the events taken: the whole tree once the document is
    // complete, else what its collections hold so far.
    TreeFloor held() const;

private:
    void complete(const Held& below);
    void scalar(const yaml::YamlEvent& event, std::string_view text);
    void end();

    std::vector<Frame> frames_;
    std::vector<PendingMember> members_;
    floor_count::KeptMembers<uint64_t> kept_;
    LevelPeaks peaks_;
    Held root_;
};

bool FloorTally::take(const yaml::YamlEvent& event, std::string_view text) {
    // None of these come from the block scanner; libyaml's are not counted.
    if (event.has_anchor || event.tag != yaml::YamlTag::None) return false;
    const bool key_position = !frames_.empty() && frames_.back().mapping && !frames_.back().awaiting_value;
    switch (event.type) {
        case YAML_STREAM_START_EVENT:
        case YAML_DOCUMENT_START_EVENT:
            return true;
        case YAML_SCALAR_EVENT:
            if (key_position) {
                // The key's block is held once its member is added, with its value.
                members_.push_back(
                    PendingMember{std::hash<std::string_view>{}(text), false, string_block(text.size())});
                frames_.back().awaiting_value = true;
                return true;
            }
            // A plain scalar of more than 15 bytes may be an integer out of range, which the
            // builder refuses; shorter ones never are.
            if (event.plain && text.size() > CompactString::kInlineCapacity &&
                yaml::resolve_plain_yaml_scalar(text).form == yaml::YamlScalar::Form::IntOutOfRange)
                return false;
            scalar(event, text);
            return !frames_.empty();
        case YAML_SEQUENCE_START_EVENT:
        case YAML_MAPPING_START_EVENT:
            if (key_position || frames_.size() >= kDeepestNesting) return false;
            frames_.push_back(Frame{event.type == YAML_MAPPING_START_EVENT, false, {}, 0, members_.size()});
            return true;
        case YAML_SEQUENCE_END_EVENT:
        case YAML_MAPPING_END_EVENT:
            if (frames_.empty()) return false;
            end();
            return !frames_.empty();
        default:
            return false;
    }
}

void FloorTally::complete(const Held& below) {
    if (frames_.empty()) {
        root_ = below;
        return;
    }
    Frame& frame = frames_.back();
    if (frame.mapping) {
        members_.back().below.add(below);
        frame.awaiting_value = false;
    } else {
        frame.below.add(below);
        ++frame.items;
    }
}

void FloorTally::scalar(const yaml::YamlEvent& event, std::string_view text) {
    // Quoted and block scalars are strings; a plain one is when it resolves to no other form.
    const bool string =
        !event.plain || (text.size() > CompactString::kInlineCapacity &&
                         yaml::resolve_plain_yaml_scalar(text).form == yaml::YamlScalar::Form::Text);
    complete(string ? string_block(text.size()) : Held{});
}

void FloorTally::end() {
    const Frame frame = frames_.back();
    const size_t level = frames_.size();
    frames_.pop_back();
    Held bytes = frame.below;
    if (frame.mapping) {
        LevelPeaks::note(peaks_.members, level, members_.size() - frame.first_member);
        bytes = kept_.sum(members_, frame.first_member);
        members_.resize(frame.first_member);
    } else {
        LevelPeaks::note(peaks_.elements, level, frame.items);
        bytes.add(block(frame.items * kElementBytes));
    }
    complete(bytes);
}

TreeFloor FloorTally::held() const {
    Held held = root_;
    LevelPeaks peaks = peaks_;
    // Open collections hold what their children built, in the buffers of their level, repeated
    // keys and all: the builder drops a replaced member only when its mapping ends. A key still
    // waiting for its value is not in a buffer yet.
    for (size_t level = 1; level <= frames_.size(); ++level) {
        const Frame& frame = frames_[level - 1];
        if (frame.mapping) {
            size_t last = level < frames_.size() ? frames_[level].first_member : members_.size();
            if (frame.awaiting_value) --last;
            for (size_t i = frame.first_member; i < last; ++i) held.add(members_[i].below);
            LevelPeaks::note(peaks.members, level, last - frame.first_member);
        } else {
            held.add(frame.below);
            LevelPeaks::note(peaks.elements, level, frame.items);
        }
    }
    return TreeFloor{held.exact, held.in_chunks, peaks.bytes()};
}

}  // namespace

TreeFloor yaml_tree_floor(std::string_view text) {
    try {
        yaml::YamlEventStream events(text, YamlScanner::Fastest);
        FloorTally tally;
        while (const yaml::YamlEvent* event = events.next()) {
            if (!tally.take(*event, events.text(*event))) break;
        }
        return tally.held();
    } catch (const std::bad_alloc&) {
        // The pass holds little, but what it cannot get tells nothing of the read.
        return {};
    }
}

}  // namespace velk
