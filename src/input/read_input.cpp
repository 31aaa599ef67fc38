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
#include "input/read_steps.h"
#include "text/ascii.h"
#include "text/utf8.h"

namespace velk {

using namespace read_steps;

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

InputText text_of(GrowingBuffer& buffer, size_t size) {
    const GrowingBuffer::Mapping mapping = buffer.release();
    return InputText::from_mapping(mapping.data, mapping.capacity, std::string_view(mapping.data, size));
}

// Reads `fd` to its end into memory this process owns, so no other process can change the
// bytes once read. `expected` is the size the system reports, a hint for the first allocation.
// With `json_text`, once the first bytes show that a JSON read fails, the rest is only checked
// for UTF-8 (that failure comes first) and not kept: the outcome is the same, without holding
// a huge input in memory. `dropped_invalid` tells then that some byte was not UTF-8.
Result<InputText> read_owned(int fd, size_t expected, bool json_text, bool& dropped_invalid) {
    GrowingBuffer buffer;
    if (!buffer.reserve(std::max<size_t>(expected + 1, 64 * 1024))) return os_error(errno);
    size_t size = 0;
    JsonStart start(json_text);
    for (;;) {
        const ssize_t n = read_on(fd, buffer, size);
        if (n < 0) return os_error(errno);
        if (n == 0) break;
        size += static_cast<size_t>(n);
        const std::string_view bytes(buffer.data(), size);
        if (const std::optional<size_t> cut = start.failing_cut(bytes)) {
            Result<bool> all_utf8 = check_dropped_rest(fd, bytes, *cut);
            if (!all_utf8) return std::move(all_utf8).error();
            dropped_invalid = !all_utf8.value();
            return text_of(buffer, *cut);
        }
    }
    return text_of(buffer, size);
}

// The failures in their order: a failed read, a file truncated while it was read, bytes that
// are not UTF-8 (the last checked by the caller for a text kept whole).
Result<InputText> read_opened(const OpenedInput& input, bool json_text) {
    const size_t expected = input.size.expected;
    bool dropped_invalid = false;
    Result<InputText> text = read_owned(input.fd, expected, json_text, dropped_invalid);
    if (!text) return text;
    if (text.value().view().size() < expected && shrank(input.fd, input.size.file_size)) return truncated();
    if (dropped_invalid) return invalid_utf8();
    return text;
}

}  // namespace

Result<InputText> read_input(const std::optional<std::string>& path, bool json_text) {
    Result<OpenedInput> input = open_sized_input(path);
    if (!input) return std::move(input).error();
    Result<InputText> text = read_opened(input.value(), json_text);
    if (input.value().owns_fd) close(input.value().fd);
    if (!text) return text;
    if (!is_valid_utf8(text.value().view())) return invalid_utf8();
    return text;
}

namespace {

// A buffer's first size when the input's size is not known.
constexpr size_t kFirstBuffer = size_t{64} << 10;

}  // namespace

Result<LinePieces> LinePieces::open(const std::optional<std::string>& path, size_t piece_size) {
    Result<OpenedInput> input = open_sized_input(path);
    if (!input) return std::move(input).error();
    const OpenedInput& opened = input.value();
    return LinePieces(opened.fd, opened.owns_fd, opened.size.file_size, opened.size.expected, piece_size);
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
      invalid_utf8_(other.invalid_utf8_),
      check_utf8_(other.check_utf8_) {}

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
        size_t searched = 0;  // the bytes before this hold no line feed
        while (!at_end_) {
            if (held >= limit) {
                if (std::memchr(buffer.data() + searched, '\n', held - searched) != nullptr) break;
                searched = held;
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
        if (check_utf8_ && !invalid_utf8_ && !is_valid_utf8(piece)) invalid_utf8_ = true;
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
    const std::string lower = ascii_lowered(extension);
    if (lower == "json") return InputFormat::json;
    if (lower == "yaml" || lower == "yml") return InputFormat::yaml;
    if (lower == "toml") return InputFormat::toml;
    if (lower == "jsonl" || lower == "ndjson") return InputFormat::ndjson;
    return std::nullopt;
}

}  // namespace velk
