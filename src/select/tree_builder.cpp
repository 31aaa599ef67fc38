#include "select/tree_builder.h"

#include <iterator>
#include <string>

namespace velk {

Value placeholder(Value::Kind kind) {
    switch (kind) {
        case Value::Kind::Null:
            return Value::null();
        case Value::Kind::Bool:
            return Value::boolean(false);
        case Value::Kind::Number:
            return Value::number(Number::from_unsigned(0));
        case Value::Kind::String:
            return Value::string(std::string());
        case Value::Kind::Array:
            return Value::array(Array());
        case Value::Kind::Object:
            return Value::object(Object());
    }
    return Value::null();
}

Value TreeBuilder::finish_array(size_t level) {
    std::vector<Value>& items = items_[level];
    Array array(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    items.clear();
    return Value::array(std::move(array));
}

Value TreeBuilder::finish_object(size_t level) {
    return Value::object(Object::from_scratch(members_[level], order_));
}

}  // namespace velk
