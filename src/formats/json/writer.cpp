#include <algorithm>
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
void append_giving_back(RawOutput& out, std::string& later) {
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

// Like put_compact, but along `path` from `level` on; at its end, the array's later half is the
// text `later_half` brings (a comma before each element).
template <class LaterHalf>
void put_compact_along(RawOutput& out, const Value& v, const std::vector<size_t>& path, size_t level,
                       LaterHalf&& later_half, WrittenTreePages* pages) {
    if (level == path.size()) {
        const Array& a = v.as_array();
        out.reserve(1);
        out.put('[');
        const size_t middle = a.size() / 2;
        for (size_t i = 0; i < middle; ++i) {
            if (i != 0) {
                out.reserve(1);
                out.put(',');
            }
            put_compact(out, a[i]);
            if (pages != nullptr) pages->written(0, i + 1);
        }
        append_giving_back(out, later_half());
        out.reserve(1);
        out.put(']');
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
            put_compact_along(out, child, path, level + 1, later_half, pages);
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

// Compact text of a large document, the later half of the array find_split chose written on a
// second thread; with `tree_finders`, the tree's pages go back as it is written.
// False, with nothing written, when the document has no array long enough or no thread starts.
bool put_compact_on_two_threads(std::string& out, const Value& root, size_t tree_finders) {
    const std::optional<Split> found = find_split(root);
    if (!found) return false;
    const Array& split = *found->array;
    // Room for the later half from the heap of this thread, which is grown ahead for a large
    // input (a thread of its own would fault in a fresh heap): half of what the output has.
    std::string later;
    try {
        later.reserve((out.capacity() - out.size()) / 2);
    } catch (const std::bad_alloc&) {
        return false;  // address space is short: one thread, no room to set aside
    }
    // Both writers give back the pages of what they have written, once they are found.
    const size_t middle = split.size() / 2;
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
    auto later_half = [&]() -> std::string& {
        second.join();
        if (failure) std::rethrow_exception(failure);
        return later;
    };
    try {
        RawOutput raw(out);
        put_compact_along(raw, root, found->path, 0, later_half, written);
    } catch (...) {
        if (second.joinable()) second.join();
        throw;
    }
    return true;
}

}  // namespace

void append_json_document(std::string& out, const Value& value, JsonStyle style, bool threads,
                          size_t tree_finders) {
    if (style == JsonStyle::compact && threads && put_compact_on_two_threads(out, value, tree_finders))
        return;
    append_json(out, value, style);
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
