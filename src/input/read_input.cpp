#include "input/read_input.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include "input/growing_buffer.h"
#include "text/utf8.h"

namespace velk {

InputText InputText::from_mapping(void* address, size_t length, std::string_view view) {
    InputText input;
    input.mapping_ = address;
    input.mapping_length_ = length;
    input.view_ = view;
    return input;
}

InputText::InputText(InputText&& other) noexcept { *this = std::move(other); }

InputText& InputText::operator=(InputText&& other) noexcept {
    if (this == &other) return *this;
    release();
    mapping_ = std::exchange(other.mapping_, nullptr);
    mapping_length_ = std::exchange(other.mapping_length_, 0);
    view_ = std::exchange(other.view_, {});
    return *this;
}

InputText::~InputText() { release(); }

void InputText::release() {
    if (mapping_ != nullptr) munmap(mapping_, mapping_length_);
    mapping_ = nullptr;
    mapping_length_ = 0;
    view_ = {};
}

namespace {

AppError os_error(int code) { return AppError::io(os_error_detail(code)); }

AppError invalid_utf8() { return AppError::io("stream did not contain valid UTF-8"); }

InputText text_of(GrowingBuffer& buffer, size_t size) {
    const GrowingBuffer::Mapping mapping = buffer.release();
    return InputText::from_mapping(mapping.data, mapping.capacity, std::string_view(mapping.data, size));
}

// Reads with retries on interruption; the count read, or -1 with errno set.
ssize_t read_some(int fd, char* into, size_t count) {
    for (;;) {
        ssize_t n = read(fd, into, count);
        if (n >= 0 || errno != EINTR) return n;
    }
}

// One read asks for at most this much, so the first bytes are looked at before gigabytes are.
constexpr size_t kReadChunk = size_t{4} << 20;

bool is_json_white_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// For a text that will be read as JSON: the position of its first significant byte when that
// byte cannot start a JSON value, so the text fails there whatever follows. Absent when the
// bytes so far do not decide it (all white space, or a value may start).
std::optional<size_t> json_failure_at_start(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size() && is_json_white_space(bytes[i])) ++i;
    if (i == bytes.size()) return std::nullopt;
    const char c = bytes[i];
    if (c == '{' || c == '[' || c == '"' || c == '-' || (c >= '0' && c <= '9') || c == 't' || c == 'f' ||
        c == 'n')
        return std::nullopt;
    return i;
}

// Where a text can be cut so that the part before it holds only whole UTF-8 sequences: before
// a trailing lead byte whose sequence runs past the end. The bytes after the cut are checked
// together with those that follow them.
size_t utf8_cut(std::string_view bytes) {
    const size_t end = bytes.size();
    for (size_t back = 1; back <= 4 && back <= end; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[end - back]);
        if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        const size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? end - back : end;
    }
    return end;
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

// The input after its kept part, checked for UTF-8 chunk by chunk and dropped. `carry` holds
// the kept part's unfinished last sequence. A hole of a sparse file reads as zero bytes, which
// are valid, so it is skipped rather than read. Ok, or the read failure.
Status<> validate_rest(int fd, std::string_view carry) {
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
                if (!is_valid_utf8(std::string_view(chunk.data(), held))) return invalid_utf8();
                held = 0;
            }
        }
        ssize_t n = read_some(fd, chunk.data() + held, chunk.size() - held);
        if (n < 0) return os_error(errno);
        if (n == 0) break;
        held += static_cast<size_t>(n);
        const std::string_view bytes(chunk.data(), held);
        const size_t cut = utf8_cut(bytes);
        if (!is_valid_utf8(bytes.substr(0, cut))) return invalid_utf8();
        std::memmove(chunk.data(), chunk.data() + cut, held - cut);
        held -= cut;
    }
    if (!is_valid_utf8(std::string_view(chunk.data(), held))) return invalid_utf8();
    return Ok{};
}

// Reads `fd` to its end into memory this process owns, so no other process can change the
// bytes once read. `expected` is the size the system reports, a hint for the first allocation.
// With `json_text`, once the first bytes show that a JSON read fails, the rest is only checked
// for UTF-8 (that failure comes first) and not kept: the outcome is the same, without holding
// a huge input in memory.
Result<InputText> read_owned(int fd, size_t expected, bool json_text) {
    GrowingBuffer buffer;
    if (!buffer.reserve(std::max<size_t>(expected + 1, 64 * 1024))) return os_error(errno);
    size_t size = 0;
    bool decided = !json_text;
    for (;;) {
        if (size == buffer.capacity() && !buffer.reserve(buffer.capacity() * 2)) return os_error(errno);
        ssize_t n = read_some(fd, buffer.data() + size, std::min(buffer.capacity() - size, kReadChunk));
        if (n < 0) return os_error(errno);
        if (n == 0) break;
        size += static_cast<size_t>(n);
        if (decided) continue;
        const std::string_view bytes(buffer.data(), size);
        const std::optional<size_t> failure = json_failure_at_start(bytes);
        const size_t cut = utf8_cut(bytes);
        // Only decide once the deciding character is complete.
        if (failure && *failure < cut) {
            if (!is_valid_utf8(bytes.substr(0, cut))) return invalid_utf8();
            Status<> rest = validate_rest(fd, bytes.substr(cut));
            if (!rest) return std::move(rest).error();
            return text_of(buffer, cut);
        }
        decided = !failure && bytes.find_first_not_of(" \t\n\r") != std::string_view::npos;
    }
    return text_of(buffer, size);
}

AppError truncated() { return AppError::io("the file was truncated while it was read"); }

// Whether a regular file is now smaller than `size`. Called when fewer bytes were read than the
// file held: a file that shrank meanwhile (cut by log rotation, say) would otherwise pass for a
// complete one. Some files (in /sys) report more than they hold; those keep their size.
bool shrank(int fd, off_t size) {
    struct stat after;
    return fstat(fd, &after) == 0 && after.st_size < size;
}

// The named file opened for reading, or standard input.
Result<int> open_input(const std::optional<std::string>& path) {
    if (!path) return STDIN_FILENO;
    const int fd = open(path->c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return os_error(errno);
    return fd;
}

// What the system says of an input's size before it is read.
struct InputSize {
    off_t file_size = 0;  // the file's whole size, to tell later whether it shrank
    size_t expected = 0;  // the bytes left to read; zero but for a regular file
};

// Fails for a directory, which cannot be read as text.
Result<InputSize> input_size(int fd) {
    struct stat info;
    if (fstat(fd, &info) != 0) return os_error(errno);
    if (S_ISDIR(info.st_mode)) return os_error(EISDIR);
    InputSize size{info.st_size, 0};
    if (S_ISREG(info.st_mode)) {
        // Standard input may have been read partly before; the input is what remains.
        off_t offset = lseek(fd, 0, SEEK_CUR);
        if (offset < 0) offset = 0;
        size.expected = info.st_size > offset ? static_cast<size_t>(info.st_size - offset) : 0;
    }
    return size;
}

Result<InputText> read_descriptor(int fd, bool json_text) {
    Result<InputSize> size = input_size(fd);
    if (!size) return std::move(size).error();
    const size_t expected = size.value().expected;
    Result<InputText> text = read_owned(fd, expected, json_text);
    if (!text || text.value().view().size() >= expected) return text;
    if (shrank(fd, size.value().file_size)) return truncated();
    return text;
}

}  // namespace

Result<InputText> read_input(const std::optional<std::string>& path, bool json_text) {
    Result<int> fd = open_input(path);
    if (!fd) return std::move(fd).error();
    Result<InputText> text = read_descriptor(fd.value(), json_text);
    if (path) close(fd.value());
    if (!text) return text;
    if (!is_valid_utf8(text.value().view())) return invalid_utf8();
    return text;
}

namespace {

// A buffer's first size when the input's size is not known.
constexpr size_t kFirstBuffer = size_t{64} << 10;

}  // namespace

Result<LinePieces> LinePieces::open(const std::optional<std::string>& path, size_t piece_size) {
    Result<int> fd = open_input(path);
    if (!fd) return std::move(fd).error();
    Result<InputSize> size = input_size(fd.value());
    if (!size) {
        if (path) close(fd.value());
        return std::move(size).error();
    }
    return LinePieces(fd.value(), path.has_value(), size.value().file_size, size.value().expected,
                      piece_size);
}

LinePieces::LinePieces(int fd, bool owns_fd, int64_t start_size, size_t expected, size_t piece_size)
    : fd_(fd),
      owns_fd_(owns_fd),
      start_size_(start_size),
      expected_(expected),
      piece_size_(piece_size),
      first_buffer_(std::max(kFirstBuffer, std::min(expected + 1, piece_size))) {}

LinePieces::LinePieces(LinePieces&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      owns_fd_(std::exchange(other.owns_fd_, false)),
      start_size_(other.start_size_),
      expected_(other.expected_),
      piece_size_(other.piece_size_),
      first_buffer_(other.first_buffer_),
      carry_(std::move(other.carry_)),
      total_(other.total_),
      at_end_(other.at_end_),
      invalid_utf8_(other.invalid_utf8_) {}

LinePieces::~LinePieces() {
    if (owns_fd_) close(fd_);
}

Result<std::string_view> LinePieces::next(GrowingBuffer& buffer) {
    for (;;) {
        // The bytes after the last piece's final line feed start this one.
        if (!buffer.reserve(std::max(first_buffer_, carry_.size() + 1))) return os_error(errno);
        std::memcpy(buffer.data(), carry_.data(), carry_.size());
        size_t held = carry_.size();
        // Read up to the piece size, and on while no line feed has come (a line longer than that).
        size_t limit = std::max(piece_size_, held + 1);
        while (!at_end_) {
            if (held >= limit) {
                if (std::memchr(buffer.data(), '\n', held) != nullptr) break;
                limit = held * 2;
            }
            if (held == buffer.capacity() && !buffer.reserve(std::min(buffer.capacity() * 2, limit)))
                return os_error(errno);
            const size_t room = std::min(buffer.capacity(), limit) - held;
            const ssize_t n = read_some(fd_, buffer.data() + held, room);
            if (n < 0) return os_error(errno);
            if (n == 0) {
                at_end_ = true;
                break;
            }
            held += static_cast<size_t>(n);
            total_ += static_cast<size_t>(n);
        }
        size_t cut = held;
        if (!at_end_) {
            const char* data = buffer.data();
            const auto* line_feed = static_cast<const char*>(memrchr(data, '\n', held));
            cut = static_cast<size_t>(line_feed - data) + 1;
        }
        carry_.assign(buffer.data() + cut, held - cut);
        if (cut == 0) {
            // The input is over.
            if (total_ < expected_ && shrank(fd_, start_size_)) return truncated();
            if (invalid_utf8_) return invalid_utf8();
            return std::string_view();
        }
        const std::string_view piece(buffer.data(), cut);
        // Once a piece is not UTF-8 the rest is only read, for a failed read comes first.
        if (!invalid_utf8_ && !is_valid_utf8(piece)) invalid_utf8_ = true;
        if (!invalid_utf8_) return piece;
    }
}

namespace {

// The last component of a path: "." components and empty ones (repeated or trailing slashes)
// do not count; absent when there is none or it is "..".
std::optional<std::string_view> last_component(std::string_view path) {
    std::optional<std::string_view> last;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t slash = path.find('/', pos);
        if (slash == std::string_view::npos) slash = path.size();
        std::string_view component = path.substr(pos, slash - pos);
        if (!component.empty() && component != ".") last = component;
        pos = slash + 1;
    }
    if (last && *last == "..") return std::nullopt;
    return last;
}

}  // namespace

std::optional<InputFormat> format_from_extension(std::string_view path) {
    auto name = last_component(path);
    if (!name) return std::nullopt;
    size_t dot = name->rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    std::string_view extension = name->substr(dot + 1);
    if (!is_valid_utf8(extension)) return std::nullopt;
    std::string lower(extension);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (lower == "json") return InputFormat::json;
    if (lower == "yaml" || lower == "yml") return InputFormat::yaml;
    if (lower == "toml") return InputFormat::toml;
    if (lower == "jsonl" || lower == "ndjson") return InputFormat::ndjson;
    return std::nullopt;
}

}  // namespace velk
