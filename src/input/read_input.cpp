#include "input/read_input.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "input/heap_reserve.h"
#include "text/utf8.h"

namespace velk {

InputText InputText::from_string(std::string text) {
    InputText input;
    input.owned_ = std::move(text);
    input.view_ = input.owned_;
    return input;
}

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
    if (mapping_ != nullptr) munmap(mapping_, mapping_length_);
    const bool view_in_owned = other.mapping_ == nullptr;
    owned_ = std::move(other.owned_);
    mapping_ = std::exchange(other.mapping_, nullptr);
    mapping_length_ = std::exchange(other.mapping_length_, 0);
    // A short owned string lives inside the object, so its view has to be taken anew.
    view_ = view_in_owned ? std::string_view(owned_) : other.view_;
    other.owned_.clear();
    other.view_ = {};
    return *this;
}

InputText::~InputText() {
    if (mapping_ != nullptr) munmap(mapping_, mapping_length_);
}

namespace {

AppError os_error(int code) {
    std::string detail = std::strerror(code);
    detail += " (os error ";
    detail += std::to_string(code);
    detail += ')';
    return AppError::io(std::move(detail));
}

// Maps a regular file read-only from `offset` to its end, populating the pages up front.
std::optional<InputText> map_regular_file(int fd, size_t size, size_t offset) {
    void* address = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (address == MAP_FAILED) return std::nullopt;
    std::string_view view(static_cast<const char*>(address) + offset, size - offset);
    return InputText::from_mapping(address, size, view);
}

// A growing anonymous mapping: growing it moves page tables instead of copying bytes, and large
// sizes ask for huge pages, since faulting in fresh memory dominates the cost of a big read.
class GrowingBuffer {
public:
    GrowingBuffer() = default;
    GrowingBuffer(const GrowingBuffer&) = delete;
    GrowingBuffer& operator=(const GrowingBuffer&) = delete;
    ~GrowingBuffer() {
        if (data_ != nullptr) munmap(data_, capacity_);
    }

    bool reserve(size_t capacity) {
        if (capacity <= capacity_) return true;
        void* address = data_ == nullptr ? mmap(nullptr, capacity, PROT_READ | PROT_WRITE,
                                                MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                                         : mremap(data_, capacity_, capacity, MREMAP_MAYMOVE);
        if (address == MAP_FAILED) return false;
        data_ = static_cast<char*>(address);
        capacity_ = capacity;
        if (capacity_ >= kHugePageThreshold) madvise(data_, capacity_, MADV_HUGEPAGE);
        return true;
    }

    char* data() { return data_; }
    size_t capacity() const { return capacity_; }

    InputText release(size_t size) {
        InputText text = InputText::from_mapping(data_, capacity_, std::string_view(data_, size));
        data_ = nullptr;
        capacity_ = 0;
        return text;
    }

private:
    static constexpr size_t kHugePageThreshold = size_t{4} << 20;
    char* data_ = nullptr;
    size_t capacity_ = 0;
};

// Reads with retries on interruption; the count read, or -1 with errno set.
ssize_t read_some(int fd, char* into, size_t count) {
    for (;;) {
        ssize_t n = read(fd, into, count);
        if (n >= 0 || errno != EINTR) return n;
    }
}

// Reads a pipe, terminal or other stream to its end. Small inputs stay in one string; larger
// ones go to a growing anonymous mapping.
Result<InputText> read_stream(int fd) {
    constexpr size_t kFirstChunk = 64 * 1024;
    std::string first(kFirstChunk, '\0');
    size_t size = 0;
    while (size < first.size()) {
        ssize_t n = read_some(fd, first.data() + size, first.size() - size);
        if (n < 0) return os_error(errno);
        if (n == 0) {
            first.resize(size);
            return InputText::from_string(std::move(first));
        }
        size += static_cast<size_t>(n);
    }
    GrowingBuffer buffer;
    if (!buffer.reserve(4 * kFirstChunk)) return os_error(errno);
    std::memcpy(buffer.data(), first.data(), size);
    first = std::string();
    for (;;) {
        if (size == buffer.capacity() && !buffer.reserve(buffer.capacity() * 2)) return os_error(errno);
        ssize_t n = read_some(fd, buffer.data() + size, buffer.capacity() - size);
        if (n < 0) return os_error(errno);
        if (n == 0) break;
        size += static_cast<size_t>(n);
    }
    return buffer.release(size);
}

Result<InputText> read_descriptor(int fd) {
    struct stat info;
    if (fstat(fd, &info) != 0) return os_error(errno);
    if (S_ISDIR(info.st_mode)) return os_error(EISDIR);
    if (S_ISREG(info.st_mode) && info.st_size > 0) {
        // Standard input may have been read partly before; the input is what remains.
        off_t offset = lseek(fd, 0, SEEK_CUR);
        if (offset < 0) offset = 0;
        const auto size = static_cast<size_t>(info.st_size);
        const auto start = static_cast<size_t>(offset);
        if (start >= size) return InputText::from_string(std::string());
        if (auto mapped = map_regular_file(fd, size, start)) return std::move(*mapped);
    }
    // Pipes, terminals, and files whose size the system does not report (such as /proc files).
    return read_stream(fd);
}

}  // namespace

Result<InputText> read_input(const std::optional<std::string>& path) {
    int fd = STDIN_FILENO;
    if (path) {
        fd = open(path->c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return os_error(errno);
    }
    Result<InputText> text = read_descriptor(fd);
    if (path) close(fd);
    if (!text) return text;
    if (!is_valid_utf8(text.value().view())) return AppError::io("stream did not contain valid UTF-8");
    reserve_heap_for_input(text.value().view().size());
    return text;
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
