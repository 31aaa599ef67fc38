#pragma once
// Values that a process about to exit hands over instead of destroying: freeing a large tree node
// by node costs as much as a good part of building it, while the operating system reclaims the
// whole heap at exit in one step.

#include "document/value.h"

namespace velk {

// Keeps the value reachable until the process ends; it is never destroyed. Answers the value
// kept, which stays where it is until the next value is kept.
const Value& keep_until_exit(Value&& value);

}  // namespace velk
