/*
 * Repeats write until the whole text is out, since a single call may accept only part of it.
 */
#include "main/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace velk {

bool write_all(int fd, std::string_view text) {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            // The interrupted call wrote nothing, so the same range is tried again.
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace velk
