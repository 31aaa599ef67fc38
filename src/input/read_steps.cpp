#include "input/read_steps.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "text/utf8.h"
#include "text/white_space.h"

namespace velk::read_steps {

AppError os_error(int code) {
    // A buffer that cannot be mapped is memory running out, reported as any other allocation.
    if (code == ENOMEM) return AppError::out_of_memory();
    return AppError::io(os_error_detail(code));
}

AppError invalid_utf8() { return AppError::io("stream did not contain valid UTF-8"); }

AppError truncated() { return AppError::io("the file was truncated while it was read"); }

Result<int> open_input(const std::optional<std::string>& path) {
    if (!path) return STDIN_FILENO;
    const int fd = open(path->c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return os_error(errno);
    return fd;
}

namespace {

// `offset`: where reading starts, asked for only of a regular file.
template <class Offset>
Result<InputSize> size_of(const struct stat& info, Offset offset) {
    if (S_ISDIR(info.st_mode)) return os_error(EISDIR);
    InputSize size{info.st_size, 0};
    if (S_ISREG(info.st_mode)) {
        const off_t start = offset();
        size.expected = info.st_size > start ? static_cast<size_t>(info.st_size - start) : 0;
    }
    return size;
}

}  // namespace

Result<InputSize> input_size(int fd) {
    struct stat info;
    if (fstat(fd, &info) != 0) return os_error(errno);
    return size_of(info, [fd] {
        // Standard input may have been read partly before; the input is what remains.
        const off_t offset = lseek(fd, 0, SEEK_CUR);
        return offset < 0 ? off_t{0} : offset;
    });
}

Result<OpenedInput> open_sized_input(const std::optional<std::string>& path) {
    Result<int> fd = open_input(path);
    if (!fd) return std::move(fd).error();
    Result<InputSize> size = input_size(fd.value());
    if (!size) {
        if (path) close(fd.value());
        return std::move(size).error();
    }
    return OpenedInput{fd.value(), path.has_value(), size.value()};
}

Result<InputSize> input_size(const std::optional<std::string>& path) {
    if (!path) return input_size(STDIN_FILENO);
    struct stat info;
    if (stat(path->c_str(), &info) != 0) return os_error(errno);
    return size_of(info, [] { return off_t{0}; });
}

namespace {

// Blocks until `fd` has bytes to read or is at its end; false with errno set when it cannot wait.
bool wait_until_readable(int fd) {
    pollfd ready{fd, POLLIN, 0};
    for (;;) {
        if (poll(&ready, 1, -1) >= 0) return true;
        if (errno != EINTR) return false;
    }
}

}  // namespace

ssize_t read_some(int fd, char* into, size_t count) {
    for (;;) {
        ssize_t n = read(fd, into, count);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        // A descriptor left non-blocking (a parent's pipe, say) whose writer has not written yet:
        // wait for it, as a blocking read would.
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && wait_until_readable(fd)) continue;
        return n;
    }
}

ssize_t read_on(int fd, GrowingBuffer& buffer, size_t size) {
    if (size == buffer.capacity() && !buffer.reserve(buffer.capacity() * 2)) return -1;
    return read_some(fd, buffer.data() + size, std::min(buffer.capacity() - size, kReadChunk));
}

bool shrank(int fd, off_t size) {
    struct stat after;
    return fstat(fd, &after) == 0 && after.st_size < size;
}

namespace {

bool can_start_json_value(char c) {
    return c == '{' || c == '[' || c == '"' || c == '-' || (c >= '0' && c <= '9') || c == 't' || c == 'f' ||
           c == 'n';
}

// In a file with holes (a sparse file), the offset where the next bytes that were written
// start, skipping a hole that begins at the current offset; the current offset where there is
// no hole here or the system cannot tell.
off_t skip_hole(int fd) {
    const off_t here = lseek(fd, 0, SEEK_CUR);
    if (here < 0) return here;
    const off_t data = lseek(fd, here, SEEK_DATA);
    if (data >= here) return data;
    // No data after `here`: the rest is one hole up to the end.
    if (errno == ENXIO) return lseek(fd, 0, SEEK_END);
    lseek(fd, here, SEEK_SET);
    return here;
}

// The input after its kept part, read to its end and dropped, and checked for UTF-8 chunk by
// chunk while `valid` holds (the bytes before it were UTF-8). `carry` holds the kept part's
// unfinished last sequence. A hole of a sparse file reads as zero bytes, which are valid, so it
// is skipped rather than read. Whether every byte was UTF-8, or the read failure, which comes
// first: the input is read to its end even once a byte is found not to be UTF-8.
Result<bool> validate_rest(int fd, std::string_view carry, bool valid) {
    std::string chunk(kReadChunk, '\0');
    size_t held = carry.size();
    std::memcpy(chunk.data(), carry.data(), held);
    const off_t start = lseek(fd, 0, SEEK_CUR);
    for (;;) {
        if (start >= 0) {
            const off_t here = lseek(fd, 0, SEEK_CUR);
            if (skip_hole(fd) > here && held > 0) {
                // The skipped zero bytes end whatever sequence was left unfinished.
                chunk[held++] = '\0';
                valid = valid && is_valid_utf8(std::string_view(chunk.data(), held));
                held = 0;
            }
        }
        ssize_t n = read_some(fd, chunk.data() + held, chunk.size() - held);
        if (n < 0) return os_error(errno);
        if (n == 0) break;
        held += static_cast<size_t>(n);
        if (!valid) {
            // Only read on now, for a failed read would still be reported first.
            held = 0;
            continue;
        }
        const std::string_view bytes(chunk.data(), held);
        const size_t cut = utf8_cut(bytes);
        valid = is_valid_utf8(bytes.substr(0, cut));
        std::memmove(chunk.data(), chunk.data() + cut, held - cut);
        held -= cut;
    }
    return valid && is_valid_utf8(std::string_view(chunk.data(), held));
}

}  // namespace

std::optional<size_t> JsonStart::failing_cut(std::string_view bytes) {
    if (decided_) return std::nullopt;
    size_t first = white_space_;
    while (first < bytes.size() && is_json_white_space(bytes[first])) ++first;
    white_space_ = first;
    // All white space so far: what follows decides.
    if (first == bytes.size()) return std::nullopt;
    if (can_start_json_value(bytes[first])) {
        decided_ = true;
        return std::nullopt;
    }
    // The first significant byte cannot start a value, so the read fails there whatever follows;
    // but only decide once that character is complete.
    const size_t cut = utf8_cut(bytes);
    if (first < cut) return cut;
    return std::nullopt;
}

Result<bool> check_dropped_rest(int fd, std::string_view bytes, size_t cut) {
    return validate_rest(fd, bytes.substr(cut), is_valid_utf8(bytes.substr(0, cut)));
}

void note_dropped_rest(int fd, std::string_view bytes, size_t cut, std::optional<AppError>& failure,
                       bool& invalid_utf8) {
    Result<bool> all_utf8 = check_dropped_rest(fd, bytes, cut);
    if (!all_utf8)
        failure = std::move(all_utf8).error();
    else if (!all_utf8.value())
        invalid_utf8 = true;
}

}  // namespace velk::read_steps
