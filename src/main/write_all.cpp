/*
 * Pushes text to a descriptor until all of it is taken or a write fails. Whole outputs and pieces
 * share that loop and one translation of its error number into a status.
 */
#include "main/write_all.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace velk {

namespace {

// Blocks until `fd` accepts more bytes; answers 0 or an error number.
int wait_until_writable(int fd) {
    pollfd ready{fd, POLLOUT, 0};
    for (;;) {
        // An error or hang-up also ends the wait with 0; the retried write then reports it.
        if (::poll(&ready, 1, -1) >= 0) return 0;
        if (errno != EINTR) return errno;
    }
}

}  // namespace

int write_all(int fd, std::string_view text) {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (int error = wait_until_writable(fd)) return error;
                continue;
            }
            return errno;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return 0;
}

namespace {

Status<> output_status(int error) {
    // EPIPE gets this far because run_entry ignores SIGPIPE, which would otherwise end the
    // process.
    if (error == 0 || error == EPIPE) return Ok{};
    return AppError::io_write(os_error_detail(error));
}

}  // namespace

Status<> write_output(std::string_view text) { return output_status(write_all(STDOUT_FILENO, text)); }

void OutputPieces::take(std::string_view piece) {
    // The raw number is kept, EPIPE included, so a closed pipe stops later writes though status()
    // answers Ok.
    if (error_ == 0) error_ = write_all(STDOUT_FILENO, piece);
}

Status<> OutputPieces::status() const { return output_status(error_); }

}  // namespace velk
