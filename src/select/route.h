#pragma once
// Where a reader stands in the selection while it reads a document: everything below the place
// is wanted, nothing is (the text is still checked in full), or the selection's node says which
// members and elements are wanted. Arrays along a route keep their length, with a placeholder of
// its kind for every unwanted element. Objects along a route keep only the wanted members, or,
// when the selection keeps every name, placeholders for the others too, so that failure
// messages can name the nearest keys. Either way the projection finds the same places, and the
// same failures up to those names.

#include <cstdint>
#include <optional>
#include <string_view>

#include "select/selection.h"

namespace velk {

class Route {
public:
    enum class Reach : uint8_t { Nothing, Whole, Along };

    static Route everything() { return Route(nullptr, Selection::kNoNode, Reach::Whole); }
    static Route nothing() { return Route(nullptr, Selection::kNoNode, Reach::Nothing); }
    // The root of a selection; without one, everything is wanted.
    static Route root_of(const Selection* selection) {
        return selection == nullptr ? everything() : at(*selection, 0);
    }

    Reach reach() const { return reach_; }

    // Whether an object on this route keeps a member whose own route has `member` reach: one the
    // paths want, or any member when the selection keeps every name.
    bool keeps_member(Reach member) const {
        return member != Reach::Nothing || (selection_ != nullptr && selection_->keeps_every_name());
    }

    // The route into the member `key` of an object on this route.
    Route member(std::string_view key) const {
        if (reach_ != Reach::Along) return *this;
        const Selection::NodeId child = selection_->key_child(node(), key);
        return child == Selection::kNoNode ? nothing() : at(*selection_, child);
    }

    // The routes into the elements of an array on this route, asked for in ascending order.
    class Elements;

private:
    Route(const Selection* selection, Selection::NodeId node, Reach reach)
        : selection_(selection), node_(node), reach_(reach) {}

    // A node that is not whole and names nothing below it selects nothing.
    static Route at(const Selection& selection, Selection::NodeId id) {
        const Selection::Node& node = selection.node(id);
        if (node.whole) return everything();
        if (node.keys.empty() && node.indexes.empty() && node.each == Selection::kNoNode) return nothing();
        return Route(&selection, id, Reach::Along);
    }

    const Selection::Node& node() const { return selection_->node(node_); }

    const Selection* selection_;
    Selection::NodeId node_;
    Reach reach_;
};

class Route::Elements {
public:
    Elements() : array_(Route::nothing()) {}
    explicit Elements(const Route& array) : array_(array) {
        if (array.reach_ == Reach::Along) {
            const Selection::Node& node = array.node();
            next_ = node.indexes.data();
            end_ = next_ + node.indexes.size();
        }
    }

    // The route every element takes when no element is named by its index: all of them are then
    // read alike. Absent when some index is named.
    std::optional<Route> uniform() const {
        if (array_.reach_ != Reach::Along) return array_;
        if (next_ != end_) return std::nullopt;
        const Selection::NodeId each = array_.node().each;
        return each == Selection::kNoNode ? nothing() : Route::at(*array_.selection_, each);
    }

    Route at(uint64_t index) {
        if (array_.reach_ != Reach::Along) return array_;
        const Selection& selection = *array_.selection_;
        const Selection::NodeId each = array_.node().each;
        while (next_ != end_ && next_->first < index) ++next_;
        if (next_ != end_ && next_->first == index) {
            // Selected by its index and by `[]` too: building it whole covers the union.
            return each == Selection::kNoNode ? Route::at(selection, next_->second) : everything();
        }
        return each == Selection::kNoNode ? nothing() : Route::at(selection, each);
    }

private:
    Route array_;
    const std::pair<uint64_t, Selection::NodeId>* next_ = nullptr;
    const std::pair<uint64_t, Selection::NodeId>* end_ = nullptr;
};

}  // namespace velk
