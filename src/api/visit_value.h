#pragma once
// Hands a document tree to a public ValueVisitor, one event per value.

#include <velk/velk.h>

#include "document/value.h"

namespace velk::api {

void visit_value(const Value& value, ValueVisitor& visitor);

}  // namespace velk::api
