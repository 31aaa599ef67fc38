#include "formats/json/tree_floor.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "document/floor_count.h"
#include "formats/json/scan.h"

namespace velk {

namespace {

using floor_count::block;
using floor_count::Held;
using floor_count::kElementBytes;
using floor_count::LevelPeaks;
using floor_count::string_block;

// The reader refuses text nested deeper than this long before; the pass keeps its stack small.
constexpr size_t kDeepestNesting = 1024;

// A string's bytes: its raw text between the quotes, whether that holds an escape, and the
// fewest bytes it decodes to (an escape of six bytes may stand for one).
struct StringToken {
    std::string_view raw;
    bool escaped = false;
    size_t decoded_floor = 0;
};

// A member's key is its raw text: raw keys without escapes are their own bytes, so two of them
// are equal only if their raw texts are; an escaped key may equal any other.
using PendingMember = floor_count::PendingMember<std::string_view>;

struct Frame {
    bool object = false;
    Held below;               // the blocks below an array's elements so far
    size_t elements = 0;      // an array's elements so far
    size_t first_member = 0;  // an object's members start here in the member list
};

// Reads the string whose opening quote is at `p`; its end is the byte after the closing quote,
// or null when the text ends inside it. Sixteen bytes at a time.
const char* read_string(const char* p, const char* end, StringToken& token) {
    const char* const start = p + 1;
    const char* at = start;
    size_t escapes = 0;
    size_t escaped_bytes = 0;
    for (;;) {
        // A control byte, which the search also stops at, is content here.
        at = json::find_string_special(at, end);
        while (at < end && *at != '"' && *at != '\\') at = json::find_string_special(at + 1, end);
        if (at >= end) return nullptr;
        if (*at == '"') break;
        if (at + 1 >= end) return nullptr;
        // Every escape decodes to at least one byte: `\uXXXX` from six, the others from two.
        const size_t length = at[1] == 'u' ? 6 : 2;
        ++escapes;
        escaped_bytes += length;
        at += length;
    }
    token.raw = std::string_view(start, static_cast<size_t>(at - start));
    token.escaped = escapes != 0;
    token.decoded_floor = token.raw.size() - std::min(token.raw.size(), escaped_bytes) + escapes;
    return at + 1;
}

}  // namespace

JsonTreeFloor json_tree_floor(std::string_view text, bool prefix) {
    const char* p = text.data();
    const char* const end = p + text.size();
    std::vector<Frame> frames;
    std::vector<PendingMember> members;
    floor_count::KeptMembers<std::string_view> kept;
    LevelPeaks peaks;
    bool want_key = false;  // inside an object, after its opening brace or a comma
    Held root;

    // A value with these blocks below its slot is complete: it joins the container it is in.
    const auto complete = [&](const Held& below) {
        if (frames.empty()) {
            root = below;
        } else if (!frames.back().object) {
            frames.back().below.add(below);
            ++frames.back().elements;
        } else if (members.size() > frames.back().first_member) {
            members.back().below.add(below);
        }
    };

    while (p < end) {
        switch (*p) {
            case ' ':
            case '\t':
            case '\n':
            case '\r':
            case ':':
                ++p;
                // Indented text has long runs of spaces: sixteen bytes at a time.
                p = json::find_non_white_space(p, end);
                break;
            case ',':
                want_key = !frames.empty() && frames.back().object;
                ++p;
                break;
            case '[':
            case '{': {
                // The reader refuses deeper nesting: no tree to bound.
                if (frames.size() >= kDeepestNesting) return {};
                const bool object = *p == '{';
                frames.push_back(Frame{object, {}, 0, members.size()});
                want_key = object;
                ++p;
                break;
            }
            case ']':
            case '}': {
                const bool object = *p == '}';
                if (frames.empty() || frames.back().object != object) return {};
                const Frame frame = frames.back();
                const size_t level = frames.size();
                frames.pop_back();
                Held bytes = frame.below;
                if (object) {
                    LevelPeaks::note(peaks.members, level, members.size() - frame.first_member);
                    bytes = kept.sum(members, frame.first_member);
                    members.resize(frame.first_member);
                } else {
                    LevelPeaks::note(peaks.elements, level, frame.elements);
                    bytes.add(block(frame.elements * kElementBytes));
                }
                want_key = false;
                complete(bytes);
                ++p;
                break;
            }
            case '"': {
                StringToken token;
                const char* after = read_string(p, end, token);
                if (after == nullptr) {
                    if (!prefix) return {};
                    p = end;
                    break;
                }
                if (want_key) {
                    members.push_back(
                        PendingMember{token.raw, token.escaped, string_block(token.decoded_floor)});
                    want_key = false;
                } else {
                    complete(string_block(token.decoded_floor));
                }
                p = after;
                break;
            }
            default:
                // A number or a bare word: it lives inside its slot.
                ++p;
                while (p < end && !json::ends_word(*p)) ++p;
                complete(Held{});
                break;
        }
    }
    if (!frames.empty() && !prefix) return {};
    // A prefix counts what its open containers hold so far, repeated keys and all.
    for (size_t level = 1; level <= frames.size(); ++level) {
        const Frame& frame = frames[level - 1];
        root.add(frame.below);
        root.add(block(frame.elements * kElementBytes));
        if (frame.object) {
            const size_t last = level < frames.size() ? frames[level].first_member : members.size();
            LevelPeaks::note(peaks.members, level, last - frame.first_member);
        } else {
            LevelPeaks::note(peaks.elements, level, frame.elements);
        }
    }
    for (const PendingMember& member : members)
        root.add(block(floor_count::kMemberBytes + member.below.exact));
    return JsonTreeFloor{root.exact, root.in_chunks, peaks.bytes()};
}

}  // namespace velk
