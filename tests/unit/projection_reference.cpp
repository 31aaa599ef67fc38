/*
 * Computes projections the slow, plain way: walk one path recursively into a small tree, merge
 * such trees pairwise, then copy the result into a value. The trees point into the document until
 * the final copy, so the document must stay alive and unchanged up to that point. Array entries
 * carry their document positions through the merging, and these are dropped only at the end.
 * Absence travels as an empty optional, apart from errors.
 */
#include "projection_reference.h"

#include "project/path_diagnostics.h"
#include "project/projection.h"

namespace velk::test {

namespace {

using OptionalNode = std::optional<SliceNode>;

// Handles segment i against v and recurses with i + 1, building nodes on the way back up. An empty
// optional means the path selected nothing here, which differs from an error.
Result<OptionalNode> project_from(const Value& v, const Dotpath& path, size_t i, bool allow_missing) {
    // With no segments left, v itself is selected. The root path has no segments, so it ends here
    // at once with the whole document.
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
            // Elements that contribute nothing are skipped, but the others keep their original
            // positions, so a later merge can still line them up.
            if (child.value()) node.elements.push_back({position, std::move(*child.value())});
        }
        return OptionalNode(std::move(node));
    }
    Result<const Value*> next = step_into(v, segment, path, allow_missing);
    if (!next) return std::move(next).error();
    // A null pointer is a tolerated miss, while real failures have already been returned above.
    if (next.value() == nullptr) return OptionalNode();
    Result<OptionalNode> child = project_from(*next.value(), path, i + 1, allow_missing);
    // Absence passes straight up, so no empty parent is built: a tolerated miss on
    // .metadata.nosuch yields nothing rather than an empty metadata object.
    if (!child || !child.value()) return child;
    SliceNode node;
    if (segment.type == PathSegment::Type::Key) {
        node = SliceNode::make_object();
        node.members.push_back({segment.key, std::move(*child.value())});
    } else {
        node = SliceNode::make_array();
        node.elements.push_back({segment.index, std::move(*child.value())});
    }
    return OptionalNode(std::move(node));
}

// The overloads give both entry kinds a sort key, which lets one merge template serve members and
// elements.
const std::string& entry_key(const SliceMember& m) { return m.name; }
uint64_t entry_key(const SliceElement& e) { return e.position; }

// Merges two sorted entry lists of one position; entries present in both are merged in turn.
template <class Entry>
std::vector<Entry> merge_entries(std::vector<Entry> earlier, std::vector<Entry> later) {
    // An empty side needs no merging, and the other list is already sorted.
    if (earlier.empty()) return later;
    if (later.empty()) return earlier;
    std::vector<Entry> out;
    out.reserve(earlier.size() + later.size());
    auto a = earlier.begin();
    auto b = later.begin();
    while (a != earlier.end() && b != later.end()) {
        // Takes the smaller key first, which keeps the output sorted and unique. Merging positions
        // {1} with {0, 1} emits 0 from the later list, then one combined entry for 1.
        if (entry_key(*a) < entry_key(*b)) {
            out.push_back(std::move(*a++));
        } else if (entry_key(*b) < entry_key(*a)) {
            out.push_back(std::move(*b++));
        } else {
            // Only the node is replaced, so the entry keeps its key. This recurses through
            // merge_nodes, descending one document level per call.
            a->node = merge_nodes(std::move(a->node), std::move(b->node));
            out.push_back(std::move(*a++));
            ++b;
        }
    }
    // At most one of these loops runs, since the main loop ended when a list ran out.
    for (; a != earlier.end(); ++a) out.push_back(std::move(*a));
    for (; b != later.end(); ++b) out.push_back(std::move(*b));
    return out;
}

}  // namespace

SliceNode SliceNode::make_whole(const Value& value) {
    SliceNode node;
    node.type = Type::Whole;
    // Stores the address, so the argument must outlive the node; passing a temporary would leave
    // it dangling.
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

Result<std::vector<SelectedValue>> collect_selected(const Value& document, const std::vector<Dotpath>& paths,
                                                    bool allow_missing) {
    Result<std::vector<SelectedRef>> refs = select_refs(document, paths, allow_missing);
    if (!refs) return std::move(refs).error();
    std::vector<SelectedValue> selected;
    selected.reserve(refs.value().size());
    // The refs hold pointers, so text and value are copied here to give results that stand on
    // their own.
    for (const SelectedRef& ref : refs.value()) selected.push_back({ref.path->text, *ref.value});
    return selected;
}

Result<std::optional<SliceNode>> project_path(const Value& document, const Dotpath& path,
                                              bool allow_missing) {
    return project_from(document, path, 0, allow_missing);
}

SliceNode merge_nodes(SliceNode earlier, SliceNode later) {
    // The earlier node is tested first, so two Whole nodes yield the earlier one.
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

// Takes the tree by value and moves names and child nodes out as it goes; only Whole values are
// copied from the document.
Value finish_slice(SliceNode node) {
    switch (node.type) {
        case SliceNode::Type::Whole:
            return *node.whole;
        case SliceNode::Type::PartialObject: {
            Object object;
            for (SliceMember& member : node.members) {
                object.insert(std::move(member.name), finish_slice(std::move(member.node)));
            }
            return Value::object(std::move(object));
        }
        case SliceNode::Type::PartialArray: {
            Array elements;
            elements.reserve(node.elements.size());
            // Positions are ignored from here on, which closes the gaps: elements at 0 and 2
            // become indexes 0 and 1.
            for (SliceElement& element : node.elements)
                elements.push_back(finish_slice(std::move(element.node)));
            return Value::array(std::move(elements));
        }
    }
    // Reached only if type holds none of the listed enumerators, since each case above returns.
    return Value();
}

}  // namespace velk::test
