#pragma once
// The steps that every way of reading an input shares: opening it, asking its size, reading with
// retries, the checks of its first bytes and of its encoding, and the failures they report.

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "error/result.h"
#include "input/growing_buffer.h"

namespace velk::read_steps {

// One read asks for at most this much, so the first bytes are looked at before gigabytes are.
inline constexpr size_t kReadChunk = size_t{4} << 20;

AppError os_error(int code);
AppError invalid_utf8();
AppError truncated();

// The named file opened for reading, or standard input.
Result<int> open_input(const std::optional<std::string>& path);

// What the system says of an input's size before it is read.
struct InputSize {
    off_t file_size = 0;  // the file's whole size, to tell later whether it shrank
    size_t expected = 0;  // the bytes left to read; zero but for a regular file
};

// Fails for a directory, which cannot be read as text.
Result<InputSize> input_size(int fd);

// An input opened for reading, with its size as the system gave it when opened.
struct OpenedInput {
    int fd = -1;
    bool owns_fd = false;  // a named file, for its holder to close; standard input stays open
    InputSize size;
};
// Opens the named file, or takes standard input, and asks its size; a file opened is closed again
// when that fails.
Result<OpenedInput> open_sized_input(const std::optional<std::string>& path);
// The same for the named file without opening it (a named pipe is opened once, by its reader),
// or for standard input.
Result<InputSize> input_size(const std::optional<std::string>& path);

// Reads with retries on interruption; the count read, or -1 with errno set.
ssize_t read_some(int fd, char* into, size_t count);
// Reads the next bytes of `fd` into `buffer` after the `size` bytes it holds, at most
// kReadChunk, doubling the buffer when it is full; the count read, or -1 with errno set.
ssize_t read_on(int fd, GrowingBuffer& buffer, size_t size);

// Whether a regular file is now smaller than `size`. Called when fewer bytes were read than the
// file held: a file that shrank meanwhile (cut by log rotation, say) would otherwise pass for a
// complete one. Some files (in /sys) report more than they hold; those keep their size.
bool shrank(int fd, off_t size);

// Watches the first bytes of a text that will be read as JSON. Once they show that the read
// fails whatever follows, only that much needs keeping: the rest is merely checked to be UTF-8
// (that failure comes first), which ends the same way without holding a huge input in memory.
class JsonStart {
public:
    explicit JsonStart(bool json_text) : decided_(!json_text) {}

    // Given every byte read so far: the length to keep when the read is known to fail, absent
    // while it is not (or once a value has started). Each byte is looked at once, however many
    // calls a long run of white space takes.
    std::optional<size_t> failing_cut(std::string_view bytes);

private:
    bool decided_;
    size_t white_space_ = 0;  // the leading bytes already found to be white space
};

// After a failing cut: the kept bytes `bytes.substr(0, cut)` and everything after them, read on
// from `fd` to its end and dropped, checked to be UTF-8. Whether every byte was UTF-8, or the
// read failure, which wins wherever the bytes that are not UTF-8 stand.
Result<bool> check_dropped_rest(int fd, std::string_view bytes, size_t cut);

// The same for a read that keeps its outcome beside the text: a read failure goes to `failure`,
// bytes that are not UTF-8 set `invalid_utf8`.
void note_dropped_rest(int fd, std::string_view bytes, size_t cut, std::optional<AppError>& failure,
                       bool& invalid_utf8);

}  // namespace velk::read_steps
