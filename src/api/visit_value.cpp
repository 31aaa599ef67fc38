/*
 * Walks the tree depth first by recursion, turning each value into visitor calls in document
 * order. Containers are bracketed by a begin and an end call, so the visitor can follow the
 * nesting without seeing the tree. The stack used grows with the nesting depth.
 */
#include "api/visit_value.h"

namespace velk::api {

void visit_value(const Value& value, ValueVisitor& visitor) {
    switch (value.kind()) {
        case Value::Kind::Null:
            visitor.null();
            return;
        case Value::Kind::Bool:
            visitor.boolean(value.as_bool());
            return;
        case Value::Kind::Number: {
            const Number& number = value.as_number();
            // The number's form picks the accessor, so the value is passed on without conversion
            // here.
            switch (number.form()) {
                case Number::Form::UnsignedInt:
                    visitor.unsigned_integer(number.unsigned_value());
                    return;
                case Number::Form::NegativeInt:
                    visitor.negative_integer(number.negative_value());
                    return;
                case Number::Form::Float:
                    visitor.floating(number.float_value());
                    return;
            }
            return;
        }
        case Value::Kind::String:
            visitor.string(value.as_string());
            return;
        case Value::Kind::Array: {
            const Array& array = value.as_array();
            // The size comes before the elements; an empty array gives begin_array(0), then
            // end_array.
            visitor.begin_array(array.size());
            for (const Value& element : array) visit_value(element, visitor);
            visitor.end_array();
            return;
        }
        case Value::Kind::Object: {
            const Object& object = value.as_object();
            visitor.begin_object(object.size());
            for (const auto& [key, member] : object) {
                // The key goes right before its value: {"a":[true]} gives begin_object(1),
                // key("a"), begin_array(1), boolean(true), end_array, end_object.
                visitor.key(key.view());
                visit_value(member, visitor);
            }
            visitor.end_object();
            return;
        }
    }
}

}  // namespace velk::api
