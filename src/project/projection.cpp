#include "project/projection.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "project/path_diagnostics.h"
#include "select/selection.h"

namespace velk {

Result<const Value*> step_into(const Value& v, const PathSegment& segment, const Dotpath& path,
                               bool allow_missing) {
    if (segment.type == PathSegment::Type::Key) {
        if (!v.is_object()) {
            if (allow_missing) return nullptr;
            return wrong_kind_error(path, segment, v);
        }
        const Value* member = v.as_object().find(segment.key);
        if (member == nullptr && !allow_missing) return missing_key_error(path, v.as_object(), segment.key);
        return member;
    }
    if (!v.is_array()) {
        if (allow_missing) return nullptr;
        return wrong_kind_error(path, segment, v);
    }
    const Array& array = v.as_array();
    if (segment.index < array.size()) return &array[segment.index];
    if (allow_missing) return nullptr;
    return missing_index_error(path, array.size());
}

namespace {

// Hands every value the path selects below `v`, from segment `from` on, to `sink` in document order.
template <class Sink>
Status<> walk_values(const Value& v, const Dotpath& path, size_t from, bool allow_missing, Sink& sink) {
    const Value* current = &v;
    for (size_t i = from; i < path.segments.size(); ++i) {
        const PathSegment& segment = path.segments[i];
        if (segment.type == PathSegment::Type::Each) {
            if (!current->is_array()) {
                if (allow_missing) return Ok{};
                return wrong_kind_error(path, segment, *current);
            }
            for (const Value& element : current->as_array()) {
                Status<> status = walk_values(element, path, i + 1, allow_missing, sink);
                if (!status) return status;
            }
            return Ok{};
        }
        Result<const Value*> next = step_into(*current, segment, path, allow_missing);
        if (!next) return std::move(next).error();
        if (next.value() == nullptr) return Ok{};
        current = next.value();
    }
    sink(*current);
    return Ok{};
}

// Runs every path for its failures only, in path order, without building anything.
Status<> check_paths(const Value& document, const std::vector<Dotpath>& paths, bool allow_missing) {
    auto ignore = [](const Value&) {};
    for (const Dotpath& path : paths) {
        Status<> status = walk_values(document, path, 0, allow_missing, ignore);
        if (!status) return status;
    }
    return Ok{};
}

Value take_or_copy(const Value& v, bool take) {
    if (take) return std::move(const_cast<Value&>(v));
    return v;
}

// The selection nodes that meet at one place of the document: rarely more than a few, kept in
// place so that slicing a large tree allocates nothing for them at each of its containers.
class SelectionNodes {
public:
    using Node = const Selection::Node*;

    SelectionNodes() = default;
    SelectionNodes(std::initializer_list<Node> nodes) {
        for (Node node : nodes) push_back(node);
    }
    SelectionNodes(const SelectionNodes&) = delete;
    SelectionNodes& operator=(const SelectionNodes&) = delete;

    void push_back(Node node) {
        if (size_ < kInPlace && spilled_.empty()) {
            in_place_[size_++] = node;
            return;
        }
        if (spilled_.empty()) spilled_.assign(in_place_.begin(), in_place_.begin() + size_);
        spilled_.push_back(node);
        ++size_;
    }
    void clear() {
        size_ = 0;
        spilled_.clear();
    }
    void assign_one(Node node) {
        clear();
        push_back(node);
    }
    const Node* begin() const { return spilled_.empty() ? in_place_.data() : spilled_.data(); }
    const Node* end() const { return begin() + size_; }
    Node front() const { return *begin(); }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

private:
    static constexpr size_t kInPlace = 6;
    std::array<Node, kInPlace> in_place_{};
    size_t size_ = 0;
    std::vector<Node> spilled_;
};

std::optional<Value> build_slice(const Value& v, const Selection& selection, const SelectionNodes& nodes,
                                 bool take);

// What the nodes select under the member `key`: empty when none of them descends into it.
void member_children(const Selection& selection, const SelectionNodes& nodes, std::string_view key,
                     SelectionNodes& children) {
    children.clear();
    for (const Selection::Node* node : nodes) {
        const Selection::NodeId id = selection.key_child(*node, key);
        if (id != Selection::kNoNode) children.push_back(&selection.node(id));
    }
}

// Whether the nodes descend into every member of `object`, as they do into an object read for
// this selection, which holds no member it does not want.
bool wants_every_member(const Object& object, const Selection& selection, const SelectionNodes& nodes) {
    for (const Object::Member& member : object) {
        bool wanted = false;
        for (const Selection::Node* node : nodes) {
            if (selection.key_child(*node, member.first) != Selection::kNoNode) {
                wanted = true;
                break;
            }
        }
        if (!wanted) return false;
    }
    return true;
}

// The slice of an object given up whose every member the nodes want: each member is sliced where
// it stands and the object itself is kept, so a tree the reader built for the selection is not
// copied a second time. A member whose slice is empty is left out, as a copy would leave it.
std::optional<Value> slice_object_in_place(Value& v, const Selection& selection,
                                           const SelectionNodes& nodes) {
    Object& object = v.as_object();
    SelectionNodes children;
    // Made only once a member drops out, which a read for the selection rarely leaves.
    Object rest;
    bool dropped = false;
    for (size_t i = 0; i < object.size(); ++i) {
        Object::Member& member = object.begin()[i];
        member_children(selection, nodes, member.first, children);
        std::optional<Value> child = build_slice(member.second, selection, children, true);
        if (!child) {
            if (!dropped) {
                // Keys ascend, so every insert appends.
                for (size_t j = 0; j < i; ++j)
                    rest.insert(object.begin()[j].first, std::move(object.begin()[j].second));
                dropped = true;
            }
            continue;
        }
        if (dropped) {
            rest.insert(member.first, std::move(*child));
        } else {
            member.second = std::move(*child);
        }
    }
    if (dropped) {
        if (rest.empty()) return std::nullopt;
        return Value::object(std::move(rest));
    }
    if (object.empty()) return std::nullopt;
    return std::move(v);
}

// The slice of an array given up whose every element `[]` selects: the elements are sliced where
// they stand, and those whose slice is empty are closed up.
std::optional<Value> slice_array_in_place(Value& v, const Selection& selection, const SelectionNodes& nodes) {
    Array& array = v.as_array();
    SelectionNodes children;
    for (const Selection::Node* node : nodes) {
        if (node->each != Selection::kNoNode) children.push_back(&selection.node(node->each));
    }
    size_t kept = 0;
    for (size_t position = 0; position < array.size(); ++position) {
        std::optional<Value> child = build_slice(array[position], selection, children, true);
        if (child) array[kept++] = std::move(*child);
    }
    if (kept == array.size()) return std::move(v);
    // An array stays an array even when no element contributes.
    Array slice;
    slice.reserve(kept);
    for (size_t position = 0; position < kept; ++position) slice.push_back(std::move(array[position]));
    return Value::array(std::move(slice));
}

// What the selection nodes select together in `v` (their union), absent when they select nothing.
// This builds the same value as merging the slices of the single paths and finishing the result,
// in one walk and without intermediate nodes. Absent places are skipped: without allow-missing
// the paths were checked first, so none remain. With `take` set, selected subtrees are moved out
// of the document; that is sound because a whole place is not descended into, so no place is
// visited twice. Each call goes one level down the document, so the depth of the recursion is
// bounded by the readers' nesting limits, not by the paths.
std::optional<Value> build_slice(const Value& v, const Selection& selection, const SelectionNodes& nodes,
                                 bool take) {
    bool has_keys = false;
    bool has_indexes = false;
    bool has_each = false;
    for (const Selection::Node* node : nodes) {
        if (node->whole) return take_or_copy(v, take);
        has_keys = has_keys || !node->keys.empty();
        has_indexes = has_indexes || !node->indexes.empty();
        has_each = has_each || node->each != Selection::kNoNode;
    }
    if (take && v.is_object() && has_keys && wants_every_member(v.as_object(), selection, nodes))
        return slice_object_in_place(const_cast<Value&>(v), selection, nodes);
    if (take && v.is_array() && has_each && !has_indexes)
        return slice_array_in_place(const_cast<Value&>(v), selection, nodes);
    SelectionNodes children;
    if (v.is_object() && has_keys) {
        const Object& object = v.as_object();
        // Every (key, child) of every node, grouped by key in ascending order.
        Object slice;
        if (nodes.size() == 1) {
            for (const auto& [key, id] : nodes.front()->keys) {
                const Value* member = object.find(key);
                if (member == nullptr) continue;
                children.assign_one(&selection.node(id));
                std::optional<Value> child = build_slice(*member, selection, children, take);
                // Keys ascend, so every insert appends.
                if (child) slice.insert(key, std::move(*child));
            }
            if (slice.empty()) return std::nullopt;
            return Value::object(std::move(slice));
        }
        std::vector<std::pair<std::string_view, const Selection::Node*>> entries;
        for (const Selection::Node* node : nodes) {
            for (const auto& [key, id] : node->keys) entries.emplace_back(key, &selection.node(id));
        }
        std::stable_sort(entries.begin(), entries.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t i = 0; i < entries.size();) {
            const std::string_view key = entries[i].first;
            children.clear();
            for (; i < entries.size() && entries[i].first == key; ++i) children.push_back(entries[i].second);
            const Value* member = object.find(key);
            if (member == nullptr) continue;
            std::optional<Value> child = build_slice(*member, selection, children, take);
            if (child) slice.insert(std::string(key), std::move(*child));
        }
        if (slice.empty()) return std::nullopt;
        return Value::object(std::move(slice));
    }
    if (v.is_array() && (has_each || has_indexes)) {
        const Array& array = v.as_array();
        Array slice;
        if (has_each) {
            // Every element is visited, with what `[]` selects and any explicit index beside it.
            slice.reserve(array.size());
            for (size_t position = 0; position < array.size(); ++position) {
                children.clear();
                for (const Selection::Node* node : nodes) {
                    if (node->each != Selection::kNoNode) children.push_back(&selection.node(node->each));
                    if (const Selection::Node* child = selection.index_child(*node, position))
                        children.push_back(child);
                }
                if (children.empty()) continue;
                std::optional<Value> child = build_slice(array[position], selection, children, take);
                if (child) slice.push_back(std::move(*child));
            }
            // An array stays an array even when no element contributes.
            return Value::array(std::move(slice));
        }
        // Only explicit indexes: the union of every node's indexes, ascending.
        std::vector<std::pair<uint64_t, const Selection::Node*>> entries;
        for (const Selection::Node* node : nodes) {
            for (const auto& [index, id] : node->indexes) entries.emplace_back(index, &selection.node(id));
        }
        if (nodes.size() > 1) {
            std::stable_sort(entries.begin(), entries.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
        }
        for (size_t i = 0; i < entries.size();) {
            const uint64_t index = entries[i].first;
            if (index >= array.size()) break;
            children.clear();
            for (; i < entries.size() && entries[i].first == index; ++i)
                children.push_back(entries[i].second);
            std::optional<Value> child = build_slice(array[index], selection, children, take);
            if (child) slice.push_back(std::move(*child));
        }
        if (slice.empty()) return std::nullopt;
        return Value::array(std::move(slice));
    }
    return std::nullopt;
}

Result<Value> project_slice(const Value& document, const std::vector<Dotpath>& paths,
                            const Selection& selection, bool allow_missing, bool take) {
    // Under allow-missing no path can fail, so there is nothing to check.
    if (!allow_missing) {
        Status<> status = check_paths(document, paths, false);
        if (!status) return std::move(status).error();
    }
    std::optional<Value> slice = build_slice(document, selection, {&selection.root()}, take);
    if (!slice) return Value();
    return std::move(*slice);
}

}  // namespace

Result<std::vector<Value>> select_values(const Value& document, const Dotpath& path, bool allow_missing) {
    std::vector<Value> values;
    auto copy = [&values](const Value& v) { values.push_back(v); };
    Status<> status = walk_values(document, path, 0, allow_missing, copy);
    if (!status) return std::move(status).error();
    return values;
}

Result<std::vector<SelectedRef>> select_refs(const Value& document, const std::vector<Dotpath>& paths,
                                             bool allow_missing) {
    std::vector<SelectedRef> refs;
    for (const Dotpath& path : paths) {
        auto keep = [&refs, &path](const Value& v) { refs.push_back({&path, &v}); };
        Status<> status = walk_values(document, path, 0, allow_missing, keep);
        if (!status) return std::move(status).error();
    }
    return refs;
}

Result<Value> project_document(const Value& document, const std::vector<Dotpath>& paths, bool allow_missing) {
    return project_slice(document, paths, build_selection(paths), allow_missing, false);
}

Result<Value> project_document(Value&& document, const std::vector<Dotpath>& paths,
                               const Selection& selection, bool allow_missing) {
    return project_slice(document, paths, selection, allow_missing, true);
}

}  // namespace velk
