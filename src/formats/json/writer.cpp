#include <algorithm>
#include <atomic>
#include <exception>
#include <new>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "document/number_text.h"
#include "document/tree_pages.h"
#include "formats/json/json.h"
#include "resources/resources.h"
#include "text/json_escape.h"
#include "text/raw_output.h"

namespace velk {

namespace {

// Every token reserves its room before it is written; see RawOutput.

// Into room made ahead (RawOutput) inside a document; straight into the string for a lone scalar
// (an NDJSON line, say), which is short: appending it costs less than making room ahead.
template <class Out>
void put_scalar(Out& out, const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Null:
            out += "null";
            return;
        case Value::Kind::Bool:
            out += v.as_bool() ? "true" : "false";
            return;
        case Value::Kind::Number:
            append_number_text(out, v.as_number());
            return;
        case Value::Kind::String:
            append_json_string(out, v.as_string());
            return;
        case Value::Kind::Array:
        case Value::Kind::Object:
            return;
    }
}

void put_compact(RawOutput& out, const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Array: {
            out.reserve(1);
            out.put('[');
            bool first = true;
            for (const Value& e : v.as_array()) {
                if (!first) {
                    out.reserve(1);
                    out.put(',');
                }
                first = false;
                put_compact(out, e);
            }
            out.reserve(1);
            out.put(']');
            return;
        }
        case Value::Kind::Object: {
            out.reserve(1);
            out.put('{');
            bool first = true;
            for (const auto& [key, member] : v.as_object()) {
                if (!first) {
                    out.reserve(1);
                    out.put(',');
                }
                first = false;
                append_json_string(out, key);
                out.reserve(1);
                out.put(':');
                put_compact(out, member);
            }
            out.reserve(1);
            out.put('}');
            return;
        }
        default:
            put_scalar(out, v);
            return;
    }
}

// A line break, or a comma and a line break, then the indentation of `depth`.
void put_line_start(RawOutput& out, bool comma, int depth) {
    const size_t indent = static_cast<size_t>(depth) * 2;
    out.reserve(2 + indent);
    if (comma) out.put(',');
    out.put('\n');
    out.put_repeated(indent, ' ');
}

void put_pretty(RawOutput& out, const Value& v, int depth) {
    switch (v.kind()) {
        case Value::Kind::Array: {
            const Array& a = v.as_array();
            out.reserve(1);
            out.put('[');
            bool first = true;
            for (const Value& e : a) {
                put_line_start(out, !first, depth + 1);
                first = false;
                put_pretty(out, e, depth + 1);
            }
            if (!a.empty()) put_line_start(out, false, depth);
            out.reserve(1);
            out.put(']');
            return;
        }
        case Value::Kind::Object: {
            const Object& o = v.as_object();
            out.reserve(1);
            out.put('{');
            bool first = true;
            for (const auto& [key, member] : o) {
                put_line_start(out, !first, depth + 1);
                first = false;
                append_json_string(out, key);
                out.reserve(2);
                out.put_literal(": ");
                put_pretty(out, member, depth + 1);
            }
            if (!o.empty()) put_line_start(out, false, depth);
            out.reserve(1);
            out.put('}');
            return;
        }
        default:
            put_scalar(out, v);
            return;
    }
}

// ---- a large document on two threads

// A large document is worth a second thread when it holds an array at least this long: its later
// half is written there.
constexpr size_t kSplitElements = 64;

size_t child_count(const Value& v) {
    if (v.is_array()) return v.as_array().size();
    if (v.is_object()) return v.as_object().size();
    return 0;
}

// The array whose later half goes to the second thread, and the way down to it as the position
// of the child taken at each level: into the child with the most children, until an array long
// enough.
struct Split {
    std::vector<size_t> path;
    const Array* array;
};

// Absent when there is no such array.
std::optional<Split> find_split(const Value& root) {
    std::vector<size_t> path;
    const Value* node = &root;
    for (;;) {
        if (node->is_array() && node->as_array().size() >= kSplitElements)
            return Split{std::move(path), &node->as_array()};
        size_t best = 0;
        size_t best_count = 0;
        const Value* best_child = nullptr;
        size_t i = 0;
        auto consider = [&](const Value& child) {
            const size_t count = child_count(child);
            if (count > best_count) {
                best = i;
                best_count = count;
                best_child = &child;
            }
            ++i;
        };
        if (node->is_array()) {
            for (const Value& e : node->as_array()) consider(e);
        } else if (node->is_object()) {
            for (const auto& member : node->as_object()) consider(member.second);
        }
        if (best_child == nullptr) return std::nullopt;
        path.push_back(best);
        node = best_child;
    }
}

// Appends the later half a piece at a time, giving the pages of each piece back once it is
// copied: the half is never resident twice, in its own buffer and in the output.
void append_giving_back(RawOutput& out, const std::string& later) {
    constexpr size_t kPiece = size_t{1} << 20;
    const char* from = later.data();
    const char* const end = from + later.size();
    const char* kept = from;  // what is not given back yet starts here
    while (from != end) {
        const size_t piece = std::min(kPiece, static_cast<size_t>(end - from));
        out.append(from, piece);
        from += piece;
        kept = give_back_pages(kept, from);
    }
}

// Like put_compact, but along `path` from `level` on; at its end, `put_split` writes the array.
template <class PutSplit>
void put_compact_along(RawOutput& out, const Value& v, const std::vector<size_t>& path, size_t level,
                       PutSplit&& put_split) {
    if (level == path.size()) {
        put_split(out, v.as_array());
        return;
    }
    // The child at position `i`, after its separator; the one on the path goes on along it.
    const size_t along = path[level];
    auto put_child = [&](size_t i, const std::string_view* key, const Value& child) {
        if (i != 0) {
            out.reserve(1);
            out.put(',');
        }
        if (key != nullptr) {
            append_json_string(out, *key);
            out.reserve(1);
            out.put(':');
        }
        if (i == along) {
            put_compact_along(out, child, path, level + 1, put_split);
        } else {
            put_compact(out, child);
        }
    };
    const bool array = v.is_array();
    out.reserve(1);
    out.put(array ? '[' : '{');
    size_t i = 0;
    if (array) {
        for (const Value& e : v.as_array()) put_child(i++, nullptr, e);
    } else {
        for (const auto& [key, member] : v.as_object()) {
            const std::string_view name = key;
            put_child(i++, &name, member);
        }
    }
    out.reserve(1);
    out.put(array ? ']' : '}');
}

// The elements of the array find_split chose, written on two threads a run of them at a time, for
// text that goes to a sink in pieces: the first thread writes the even runs straight into the
// output, the second the odd ones, each into one of two buffers of its own, which the first hands
// on in order. So no more than two runs' text waits beside the output's piece, where two halves
// would hold the whole later half until the earlier one is written.
class RunRelay {
public:
    // Runs of about this much text, judged from the text's expected size;
    // no more than kMostRuns, each of which costs the two threads a wait and the output a write.
    static constexpr size_t kRunBytes = size_t{128} << 10;
    static constexpr size_t kMostRuns = 128;

    RunRelay(const Array& split, size_t expected_size, WrittenTreePages* pages)
        : split_(split),
          runs_(std::clamp<size_t>(std::min(expected_size / kRunBytes, kMostRuns) / 2 * 2, 2, split.size())),
          pages_(pages) {}

    // Starts the second thread; false where it does not start.
    bool start() {
        return try_start_thread(second_, [this] { write_odd_runs(); });
    }

    // The array, by the first thread.
    void put(RawOutput& out) {
        out.reserve(1);
        out.put('[');
        bool alone = false;  // the second writer stopped: every run is this thread's
        for (size_t r = 0; r < runs_; ++r) {
            if (r % 2 == 0 || alone || !hand_on(out, buffer_of(r))) {
                alone = r % 2 != 0 || alone;
                put_run(out, r);
            }
            if (pages_ != nullptr) pages_->written(0, run_begin(r + 1));
        }
        out.reserve(1);
        out.put(']');
    }

    // Stops the second thread, wherever it is, and waits for it.
    void finish() {
        stop_.store(true, std::memory_order_relaxed);
        for (Buffer& b : buffers_) {
            b.state.store(kFree, std::memory_order_release);
            b.state.notify_all();
        }
        if (second_.joinable()) second_.join();
    }

private:
    // A buffer has nothing to hand on, the text of a run, or nothing because its room could not
    // grow: the second writer then stops, and the first writes that run and every one after it.
    enum State : int { kFree, kFilled, kFailed };
    struct Buffer {
        std::string text;
        std::atomic<int> state{kFree};
    };

    size_t run_begin(size_t r) const { return split_.size() * r / runs_; }
    Buffer& buffer_of(size_t r) { return buffers_[(r / 2) % 2]; }

    // The run's elements, a comma before each but the array's first.
    void put_run(RawOutput& out, size_t r) const {
        for (size_t i = run_begin(r); i < run_begin(r + 1); ++i) {
            if (i != 0) {
                out.reserve(1);
                out.put(',');
            }
            put_compact(out, split_[i]);
        }
    }

    // Waits for the second writer's run in `b` and hands its text on; false when it stopped there.
    bool hand_on(RawOutput& out, Buffer& b) {
        int state;
        while ((state = b.state.load(std::memory_order_acquire)) == kFree)
            b.state.wait(kFree, std::memory_order_acquire);
        if (state == kFailed) return false;
        if (out.pieces() != nullptr) {
            out.hand_over();
            out.pieces()->take(b.text);
        } else {
            out.append(b.text.data(), b.text.size());
        }
        b.state.store(kFree, std::memory_order_release);
        b.state.notify_all();
        return true;
    }

    void write_odd_runs() {
        for (size_t r = 1; r < runs_; r += 2) {
            Buffer& b = buffer_of(r);
            while (b.state.load(std::memory_order_acquire) == kFilled)
                b.state.wait(kFilled, std::memory_order_acquire);
            if (stop_.load(std::memory_order_relaxed)) return;
            try {
                b.text.clear();
                RawOutput raw(b.text);
                put_run(raw, r);
            } catch (const std::bad_alloc&) {
                b.state.store(kFailed, std::memory_order_release);
                b.state.notify_all();
                return;
            }
            b.state.store(kFilled, std::memory_order_release);
            b.state.notify_all();
        }
    }

    const Array& split_;
    size_t runs_;
    WrittenTreePages* pages_;
    Buffer buffers_[2];
    std::atomic<bool> stop_{false};
    std::thread second_;
};

// Compact text of a large document that goes to `sink` in pieces, the array find_split chose
// relayed in runs (RunRelay); with `tree_finders`, the tree's pages go back as it is written.
// False, with nothing written, when no thread starts.
bool put_compact_relayed(std::string& out, const Value& root, const Split& found, size_t tree_finders,
                         PieceSink* sink, size_t expected_size) {
    const Array& split = *found.array;
    // One writer's pages in order: the first thread gives back what both wrote, run by run.
    std::optional<WrittenTreePages> pages;
    if (tree_finders != 0) {
        try {
            pages.emplace(root, split, split.size(), tree_finders);
        } catch (const std::bad_alloc&) {
            // Written all the same, nothing given back.
        }
    }
    RunRelay relay(split, expected_size, pages ? &*pages : nullptr);
    if (!relay.start()) return false;
    try {
        RawOutput raw(out, sink);
        put_compact_along(raw, root, found.path, 0, [&](RawOutput& o, const Array&) { relay.put(o); });
    } catch (...) {
        relay.finish();
        throw;
    }
    relay.finish();
    return true;
}

// Compact text of a large document, the later half of the array find_split chose written on a
// second thread (relayed in runs instead where the text goes out in pieces); with its tree
// finders, the tree's pages go back as it is written.
// False, with nothing written, when the document has no array long enough or no thread starts.
bool put_compact_on_two_threads(std::string& out, const Value& root, const DocumentWriting& writing) {
    const std::optional<Split> found = find_split(root);
    if (!found) return false;
    const size_t room = out.capacity() - out.size();
    if (writing.pieces != nullptr && room >= RawOutput::kLeastPieceCapacity)
        return put_compact_relayed(out, root, *found, writing.tree_finders, writing.pieces,
                                   writing.expected_size != 0 ? writing.expected_size : room);
    const size_t tree_finders = writing.tree_finders;
    const Array& split = *found->array;
    // Room for the later half from the heap of this thread, which is grown ahead for a large
    // input (a thread of its own would fault in a fresh heap): half of what the output has.
    const size_t middle = split.size() / 2;
    std::string later;
    try {
        later.reserve(room / 2);
    } catch (const std::bad_alloc&) {
        return false;  // address space is short: one thread, no room to set aside
    }
    // Both writers give back the pages of what they have written, once they are found.
    std::optional<WrittenTreePages> pages;
    if (tree_finders != 0) {
        try {
            pages.emplace(root, split, middle, tree_finders);
        } catch (const std::bad_alloc&) {
            // Written all the same, nothing given back.
        }
    }
    WrittenTreePages* const written = pages ? &*pages : nullptr;
    std::exception_ptr failure;
    std::thread second;
    const bool started = try_start_thread(second, [&] {
        try {
            RawOutput raw(later);
            for (size_t i = middle; i < split.size(); ++i) {
                raw.reserve(1);
                raw.put(',');
                put_compact(raw, split[i]);
                if (written != nullptr) written->written(middle, i + 1);
            }
        } catch (...) {
            failure = std::current_exception();
        }
    });
    if (!started) return false;
    // The earlier half, then the later one's text.
    auto put_split = [&](RawOutput& raw, const Array& a) {
        raw.reserve(1);
        raw.put('[');
        for (size_t i = 0; i < middle; ++i) {
            if (i != 0) {
                raw.reserve(1);
                raw.put(',');
            }
            put_compact(raw, a[i]);
            if (written != nullptr) written->written(0, i + 1);
        }
        second.join();
        if (failure) std::rethrow_exception(failure);
        append_giving_back(raw, later);
        raw.reserve(1);
        raw.put(']');
    };
    try {
        RawOutput raw(out);
        put_compact_along(raw, root, found->path, 0, put_split);
    } catch (...) {
        if (second.joinable()) second.join();
        throw;
    }
    return true;
}

}  // namespace

void append_json_document(std::string& out, const Value& value, JsonStyle style,
                          const DocumentWriting& writing) {
    if (style == JsonStyle::compact && writing.threads && put_compact_on_two_threads(out, value, writing))
        return;
    PieceSink* const pieces = writing.pieces;
    if (!value.is_array() && !value.is_object()) {
        put_scalar(out, value);
        return;
    }
    RawOutput raw(out, pieces);
    if (style == JsonStyle::pretty) {
        put_pretty(raw, value, 0);
    } else {
        put_compact(raw, value);
    }
}

void append_json(std::string& out, const Value& value, JsonStyle style) {
    if (!value.is_array() && !value.is_object()) {
        put_scalar(out, value);
        return;
    }
    RawOutput raw(out);
    if (style == JsonStyle::pretty) {
        put_pretty(raw, value, 0);
    } else {
        put_compact(raw, value);
    }
}

std::string write_json(const Value& value, JsonStyle style) {
    std::string out;
    append_json(out, value, style);
    return out;
}

}  // namespace velk
