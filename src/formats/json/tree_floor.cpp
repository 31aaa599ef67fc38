#include "formats/json/tree_floor.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "document/compact_string.h"
#include "document/value.h"

namespace velk {

namespace {

constexpr size_t kElementBytes = sizeof(Value);
constexpr size_t kMemberBytes = sizeof(Object::Member);

// The reader refuses text nested deeper than this long before; the pass keeps its stack small.
constexpr size_t kDeepestNesting = 1024;

// Objects with more members than this find repeated keys through a set instead of by pairs.
constexpr size_t kLargestPairwiseObject = 32;

bool ends_word(char c) {
    switch (c) {
        case ' ':
        case '\t':
        case '\n':
        case '\r':
        case ',':
        case ':':
        case '[':
        case ']':
        case '{':
        case '}':
        case '"':
            return true;
        default:
            return false;
    }
}

// A string's bytes: its raw text between the quotes, whether that holds an escape, and the
// fewest bytes it decodes to (an escape of six bytes may stand for one).
struct StringToken {
    std::string_view raw;
    bool escaped = false;
    size_t decoded_floor = 0;
};

// The heap block a string of this decoded size takes at least.
size_t string_block_floor(size_t decoded_floor) {
    return decoded_floor > CompactString::kInlineCapacity ? decoded_floor : 0;
}

// Bytes of blocks, counted twice: as asked for, and as the heap hands them out.
struct Held {
    size_t exact = 0;
    size_t in_chunks = 0;

    void add(const Held& other) {
        exact += other.exact;
        in_chunks += other.in_chunks;
    }
};

// The heap's share of a block of `bytes`: the C library's allocator puts a header of 8 bytes in
// front of each block, rounds to 16 bytes and hands out at least 32. Elsewhere the bytes alone.
size_t heap_chunk(size_t bytes) {
    if (bytes == 0) return 0;
#if defined(__GLIBC__)
    return std::max<size_t>(32, (bytes + 8 + 15) & ~size_t{15});
#else
    return bytes;
#endif
}

Held block(size_t bytes) { return Held{bytes, heap_chunk(bytes)}; }

// What a member holds: its key, and the blocks of its key and of everything below it.
struct PendingMember {
    std::string_view key;
    bool escaped = false;
    Held below;
};

struct Frame {
    bool object = false;
    Held below;               // the blocks below an array's elements so far
    size_t elements = 0;      // an array's elements so far
    size_t first_member = 0;  // an object's members start here in the member list
};

// The most children a container at each nesting level collected, for arrays and for objects:
// the reader's buffer for that level grows at least that large and is kept to the end.
struct LevelPeaks {
    std::vector<size_t> elements;
    std::vector<size_t> members;

    static void note(std::vector<size_t>& peaks, size_t level, size_t count) {
        if (peaks.size() <= level) peaks.resize(level + 1, 0);
        peaks[level] = std::max(peaks[level], count);
    }
    size_t bytes() const {
        size_t total = 0;
        for (const size_t count : elements) total += buffer_capacity(count) * kElementBytes;
        for (const size_t count : members) total += buffer_capacity(count) * kMemberBytes;
        return total;
    }

    // The capacity of a buffer that had `count` children appended one at a time. The C++
    // libraries this builds with double a vector's capacity from one as it fills; with any other
    // it is at least the count.
    static size_t buffer_capacity(size_t count) {
#if defined(__GLIBCXX__) || defined(_LIBCPP_VERSION)
        return count == 0 ? 0 : std::bit_ceil(count);
#else
        return count;
#endif
    }
};

// Reads the string whose opening quote is at `p`; its end is the byte after the closing quote,
// or null when the text ends inside it. Most strings are short: a plain loop beats a search.
const char* read_string(const char* p, const char* end, StringToken& token) {
    const char* const start = p + 1;
    const char* at = start;
    size_t escapes = 0;
    size_t escaped_bytes = 0;
    for (;;) {
        while (at < end && *at != '"' && *at != '\\') ++at;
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

// Whether the key of `members[i]` certainly differs from every later key of the same object.
// Raw keys without escapes are their own bytes, so two of them are equal only if their raw texts
// are; an escaped key may equal any other, so only the last member is sure to stay beside one.
class KeptMembers {
public:
    // The blocks of the object whose members are `members[first..]`: the one of the members that
    // stay, and the ones below them.
    Held sum(const std::vector<PendingMember>& members, size_t first) {
        const size_t count = members.size() - first;
        if (count == 0) return {};
        Held bytes = members.back().below;
        size_t stay = 1;
        bool later_escaped = members.back().escaped;
        const bool pairwise = count <= kLargestPairwiseObject;
        if (!pairwise) {
            later_.clear();
            later_.insert(members.back().key);
        }
        for (size_t i = members.size() - 1; i-- > first;) {
            const PendingMember& member = members[i];
            bool stays = !member.escaped && !later_escaped;
            if (stays && pairwise) {
                for (size_t j = i + 1; j < members.size() && stays; ++j) stays = members[j].key != member.key;
            } else if (stays) {
                stays = later_.find(member.key) == later_.end();
            }
            if (stays) {
                bytes.add(member.below);
                ++stay;
            }
            later_escaped = later_escaped || member.escaped;
            if (!pairwise) later_.insert(member.key);
        }
        bytes.add(block(stay * kMemberBytes));
        return bytes;
    }

private:
    std::unordered_set<std::string_view> later_;
};

}  // namespace

JsonTreeFloor json_tree_floor(std::string_view text, bool prefix) {
    const char* p = text.data();
    const char* const end = p + text.size();
    std::vector<Frame> frames;
    std::vector<PendingMember> members;
    KeptMembers kept;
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
                // Indented text has long runs of spaces: eight at a time.
                while (end - p >= 8 && std::memcmp(p, "        ", 8) == 0) p += 8;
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
                    members.push_back(PendingMember{token.raw, token.escaped,
                                                    block(string_block_floor(token.decoded_floor))});
                    want_key = false;
                } else {
                    complete(block(string_block_floor(token.decoded_floor)));
                }
                p = after;
                break;
            }
            default:
                // A number or a bare word: it lives inside its slot.
                ++p;
                while (p < end && !ends_word(*p)) ++p;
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
    for (const PendingMember& member : members) root.add(block(kMemberBytes + member.below.exact));
    return JsonTreeFloor{root.exact, root.in_chunks, peaks.bytes()};
}

}  // namespace velk
