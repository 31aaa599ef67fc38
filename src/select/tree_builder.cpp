/*
 * Moves the children collected at one level into a finished array or object value.
 */
#include "select/tree_builder.h"

#include <iterator>
#include <string>

namespace velk {

Value TreeBuilder::finish_array(size_t level) {
    std::vector<Value>& items = items_[level];
    Array array(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    // Drops the moved-from values but keeps the capacity for the next array.
    items.clear();
    return Value::array(std::move(array));
}

Value TreeBuilder::finish_object(size_t level) {
    return Value::object(Object::from_scratch(members_[level], order_));
}

}  // namespace velk
