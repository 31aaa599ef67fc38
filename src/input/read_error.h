#pragma once
// A reader's failure: one complete message, positions included.

#include <string>

namespace velk {

struct ReadError {
    std::string message;
};

}  // namespace velk
