#pragma once
// Jaro similarity of two texts, used to suggest a near option name or value.

#include <string_view>

namespace velk {

// 1.0 for equal texts, 0.0 for texts without common characters; compares code points of valid UTF-8.
double jaro_similarity(std::string_view a, std::string_view b);

}  // namespace velk
