#pragma once
// Node events of a YAML document as the reader converts them, and the recordings of anchored
// nodes that aliases replay.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velk::yaml {

// Zero-based line and column of the place where a node starts.
struct YamlMark {
    size_t line = 0;
    size_t column = 0;
};

// The tag of a node, classified by what the conversion does with it.
enum class YamlTag : uint8_t { None, Local, Bool, Int, Float, Null, Other };

// A resolved tag text ("tag:yaml.org,2002:int", "!thing", ...) or null for no tag.
YamlTag classify_yaml_tag(const char* tag);

struct YamlNodeEvent {
    enum class Kind : uint8_t { Scalar, SequenceStart, SequenceEnd, MappingStart, MappingEnd, Alias };
    Kind kind = Kind::Scalar;
    bool plain = false;  // scalars: written without quotes or block indicator
    YamlTag tag = YamlTag::None;
    uint32_t target = 0;    // aliases: the recording of the anchored node
    std::string_view text;  // scalars: the value text
    YamlMark mark;
};

// The events of every anchored node, in one store: a recording is a range of it. Nested anchors
// share events with the recording around them. A recording still open when an alias replays it
// (an alias inside its own anchored node) holds the events seen so far.
class YamlRecordings {
public:
    // Starts a recording at the next appended event.
    uint32_t open();
    void close(uint32_t id);
    void append(const YamlNodeEvent& event);

    size_t begin(uint32_t id) const { return ranges_[id].begin; }
    // Aliases a replay of the recording follows, nested ones included; huge while it is open.
    uint64_t nested_jumps(uint32_t id) const {
        return ranges_[id].closed ? ranges_[id].nested_jumps : kHugeJumps;
    }
    size_t end(uint32_t id) const { return ranges_[id].closed ? ranges_[id].end : events_.size(); }
    YamlNodeEvent event(size_t index) const;
    size_t size() const { return events_.size(); }

private:
    struct Stored {
        YamlNodeEvent::Kind kind;
        bool plain;
        YamlTag tag;
        uint32_t target;
        size_t text_offset;
        size_t text_size;
        YamlMark mark;
    };
    static constexpr uint64_t kHugeJumps = uint64_t(1) << 62;
    struct Range {
        size_t begin;
        size_t end;
        bool closed;
        uint64_t nested_jumps;
    };
    std::vector<Stored> events_;
    std::string texts_;
    std::vector<Range> ranges_;
};

}  // namespace velk::yaml
