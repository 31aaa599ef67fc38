#include "project/projection.h"

#include <algorithm>

#include "project/path_diagnostics.h"

namespace velk {

namespace {

// One Key or Index step from `v`: the value reached, null when the path selects nothing here
// (only under `allow_missing`), or the failure.
Result<const Value*> step(const Value& v, const PathSegment& segment, const Dotpath& path, bool allow_missing) {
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
        Result<const Value*> next = step(*current, segment, path, allow_missing);
        if (!next) return std::move(next).error();
        if (next.value() == nullptr) return Ok{};
        current = next.value();
    }
    sink(*current);
    return Ok{};
}

using OptionalNode = std::optional<SliceNode>;

Result<OptionalNode> project_from(const Value& v, const Dotpath& path, size_t i, bool allow_missing) {
    if (i == path.segments.size()) return OptionalNode(SliceNode::make_whole(v));
    const PathSegment& segment = path.segments[i];
    if (segment.type == PathSegment::Type::Each) {
        if (!v.is_array()) {
            if (allow_missing) return OptionalNode();
            return wrong_kind_error(path, segment, v);
        }
        // An array stays an array even when no element contributes.
        SliceNode node = SliceNode::make_array();
        const Array& array = v.as_array();
        for (size_t position = 0; position < array.size(); ++position) {
            Result<OptionalNode> child = project_from(array[position], path, i + 1, allow_missing);
            if (!child) return std::move(child).error();
            if (child.value()) node.elements.emplace_back(position, std::move(*child.value()));
        }
        return OptionalNode(std::move(node));
    }
    Result<const Value*> next = step(v, segment, path, allow_missing);
    if (!next) return std::move(next).error();
    if (next.value() == nullptr) return OptionalNode();
    Result<OptionalNode> child = project_from(*next.value(), path, i + 1, allow_missing);
    if (!child || !child.value()) return std::move(child);
    SliceNode node;
    if (segment.type == PathSegment::Type::Key) {
        node = SliceNode::make_object();
        node.members.emplace_back(segment.key, std::move(*child.value()));
    } else {
        node = SliceNode::make_array();
        node.elements.emplace_back(segment.index, std::move(*child.value()));
    }
    return OptionalNode(std::move(node));
}

// Merges two sorted entry lists of one position; entries present in both are merged in turn.
template <class Key>
std::vector<std::pair<Key, SliceNode>> merge_entries(std::vector<std::pair<Key, SliceNode>> earlier,
                                                     std::vector<std::pair<Key, SliceNode>> later) {
    if (earlier.empty()) return later;
    if (later.empty()) return earlier;
    std::vector<std::pair<Key, SliceNode>> out;
    out.reserve(earlier.size() + later.size());
    auto a = earlier.begin();
    auto b = later.begin();
    while (a != earlier.end() && b != later.end()) {
        if (a->first < b->first) {
            out.push_back(std::move(*a++));
        } else if (b->first < a->first) {
            out.push_back(std::move(*b++));
        } else {
            out.emplace_back(std::move(a->first), merge_nodes(std::move(a->second), std::move(b->second)));
            ++a;
            ++b;
        }
    }
    for (; a != earlier.end(); ++a) out.push_back(std::move(*a));
    for (; b != later.end(); ++b) out.push_back(std::move(*b));
    return out;
}

// Builds the value of a slice. With `take` set, Whole subtrees are moved out of the document; that
// is sound because the Whole nodes of one merged slice sit at disjoint document positions.
Value finish(SliceNode node, bool take) {
    switch (node.type) {
        case SliceNode::Type::Whole:
            if (take) return std::move(const_cast<Value&>(*node.whole));
            return *node.whole;
        case SliceNode::Type::PartialObject: {
            std::vector<Object::Member> members;
            members.reserve(node.members.size());
            for (auto& [name, child] : node.members) {
                members.emplace_back(std::move(name), finish(std::move(child), take));
            }
            return Value::object(Object::from_members(std::move(members)));
        }
        case SliceNode::Type::PartialArray: {
            Array elements;
            elements.reserve(node.elements.size());
            for (auto& entry : node.elements) elements.push_back(finish(std::move(entry.second), take));
            return Value::array(std::move(elements));
        }
    }
    return Value();
}

bool is_root(const Dotpath& path) { return path.segments.empty(); }

// Runs every path for its failures only, without building anything.
Status<> check_paths(const Value& document, const std::vector<Dotpath>& paths, bool allow_missing) {
    auto ignore = [](const Value&) {};
    for (const Dotpath& path : paths) {
        Status<> status = walk_values(document, path, 0, allow_missing, ignore);
        if (!status) return status;
    }
    return Ok{};
}

// The merged slice of all paths, or the first failure; absent when nothing was selected.
Result<OptionalNode> project_all(const Value& document, const std::vector<Dotpath>& paths, bool allow_missing) {
    OptionalNode accumulated;
    for (const Dotpath& path : paths) {
        Result<OptionalNode> node = project_path(document, path, allow_missing);
        if (!node) return node;
        if (!node.value()) continue;
        if (accumulated) {
            accumulated = merge_nodes(std::move(*accumulated), std::move(*node.value()));
        } else {
            accumulated = std::move(node.value());
        }
    }
    return accumulated;
}

}  // namespace

SliceNode SliceNode::make_whole(const Value& value) {
    SliceNode node;
    node.type = Type::Whole;
    node.whole = &value;
    return node;
}

SliceNode SliceNode::make_object() {
    SliceNode node;
    node.type = Type::PartialObject;
    return node;
}

SliceNode SliceNode::make_array() {
    SliceNode node;
    node.type = Type::PartialArray;
    return node;
}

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

Result<std::vector<SelectedValue>> collect_selected(const Value& document, const std::vector<Dotpath>& paths,
                                                    bool allow_missing) {
    Result<std::vector<SelectedRef>> refs = select_refs(document, paths, allow_missing);
    if (!refs) return std::move(refs).error();
    std::vector<SelectedValue> selected;
    selected.reserve(refs.value().size());
    for (const SelectedRef& ref : refs.value()) selected.push_back({ref.path->text, *ref.value});
    return selected;
}

Result<std::optional<SliceNode>> project_path(const Value& document, const Dotpath& path, bool allow_missing) {
    return project_from(document, path, 0, allow_missing);
}

SliceNode merge_nodes(SliceNode earlier, SliceNode later) {
    if (earlier.type == SliceNode::Type::Whole) return earlier;
    if (later.type == SliceNode::Type::Whole) return later;
    // Both nodes stand for the same document value, so both are objects or both are arrays.
    if (earlier.type == SliceNode::Type::PartialObject) {
        earlier.members = merge_entries(std::move(earlier.members), std::move(later.members));
    } else {
        earlier.elements = merge_entries(std::move(earlier.elements), std::move(later.elements));
    }
    return earlier;
}

Value finish_slice(SliceNode node) { return finish(std::move(node), false); }

Result<Value> project_document(const Value& document, const std::vector<Dotpath>& paths, bool allow_missing) {
    // The root path selects everything, so the other paths only need checking for failures.
    if (std::any_of(paths.begin(), paths.end(), is_root)) {
        Status<> status = check_paths(document, paths, allow_missing);
        if (!status) return std::move(status).error();
        return Value(document);
    }
    Result<OptionalNode> slice = project_all(document, paths, allow_missing);
    if (!slice) return std::move(slice).error();
    if (!slice.value()) return Value();
    return finish(std::move(*slice.value()), false);
}

Result<Value> project_document(Value&& document, const std::vector<Dotpath>& paths, bool allow_missing) {
    if (std::any_of(paths.begin(), paths.end(), is_root)) {
        Status<> status = check_paths(document, paths, allow_missing);
        if (!status) return std::move(status).error();
        return std::move(document);
    }
    Result<OptionalNode> slice = project_all(document, paths, allow_missing);
    if (!slice) return std::move(slice).error();
    if (!slice.value()) return Value();
    return finish(std::move(*slice.value()), true);
}

}  // namespace velk
