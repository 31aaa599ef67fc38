/*
 * Sorts resolved tags into the kinds the conversion tells apart, and keeps recordings of anchored
 * nodes as index ranges over one shared list of events. Opening notes where the next event will
 * go; closing fixes the end and adds up the aliases in between.
 */
#include "formats/yaml/node_events.h"

#include <cstring>

namespace velk::yaml {

YamlTag classify_yaml_tag(const char* tag) {
    if (tag == nullptr) return YamlTag::None;
    if (tag[0] == '!') return YamlTag::Local;
    constexpr std::string_view core_prefix = "tag:yaml.org,2002:";
    std::string_view text(tag);
    if (text.substr(0, core_prefix.size()) != core_prefix) return YamlTag::Other;
    std::string_view name = text.substr(core_prefix.size());
    if (name == "bool") return YamlTag::Bool;
    if (name == "int") return YamlTag::Int;
    if (name == "float") return YamlTag::Float;
    if (name == "null") return YamlTag::Null;
    // Core tags not named above also end here, such as "tag:yaml.org,2002:str".
    return YamlTag::Other;
}

uint32_t YamlRecordings::open() {
    ranges_.push_back({events_.size(), 0, false, 0});
    return static_cast<uint32_t>(ranges_.size() - 1);
}

void YamlRecordings::close(uint32_t id) {
    Range& range = ranges_[id];
    range.end = events_.size();
    range.closed = true;
    uint64_t jumps = 0;
    for (size_t i = range.begin; i < range.end; ++i) {
        if (events_[i].kind != YamlNodeEvent::Kind::Alias) continue;
        // Aliases to closed recordings with 3 and 0 jumps give (1 + 3) + (1 + 0) = 5. An enclosing
        // recording still open counts 2^62, so capping at each step keeps the sum from
        // overflowing.
        jumps += 1 + nested_jumps(events_[i].target);
        if (jumps > kHugeJumps) jumps = kHugeJumps;
    }
    range.nested_jumps = jumps;
}

void YamlRecordings::append(const YamlNodeEvent& e) {
    events_.push_back({e.kind, e.plain, e.tag, e.target, texts_.size(), e.text.size(), e.mark});
    texts_.append(e.text);
}

YamlNodeEvent YamlRecordings::event(size_t index) const {
    const Stored& s = events_[index];
    YamlNodeEvent e;
    e.kind = s.kind;
    e.plain = s.plain;
    e.tag = s.tag;
    e.target = s.target;
    // This view points into the store, so a later append may invalidate it.
    e.text = std::string_view(texts_).substr(s.text_offset, s.text_size);
    e.mark = s.mark;
    return e;
}

}  // namespace velk::yaml
