#pragma once
// Writing a whole text to a file descriptor in one write loop.

#include <string_view>

namespace velk {

// False when any write fails (a closed pipe included; the broken-pipe signal is ignored).
bool write_all(int fd, std::string_view text);

}  // namespace velk
