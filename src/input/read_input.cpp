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
    if (mapping_ != nullptr) munmap(mapping_, mapping_length_);
    mapping_ = std::exchange(other.mapping_, nullptr);
    mapping_length_ = std::exchange(other.mapping_length_, 0);
    view_ = std::exchange(other.view_, {});
    return *this;
}

InputText::~InputText() {
    if (mapping_ != nullptr) munmap(mapping_, mapping_length_);
}

namespace {

AppError os_error(int code) { return AppError::io(os_error_detail(code)); }

AppError invalid_utf8() { return AppError::io("stream did not contain valid UTF-8"); }

// One anonymous mapping that only this process writes. Large ones are aligned to the huge page
// size and ask for huge pages, since faulting in fresh memory dominates the cost of a big read;
// growing moves page tables instead of copying bytes.
class GrowingBuffer {
public:
    GrowingBuffer() = default;
    GrowingBuffer(const GrowingBuffer&) = delete;
    GrowingBuffer& operator=(const GrowingBuffer&) = delete;
    ~GrowingBuffer() {
        if (data_ != nullptr) munmap(data_, capacity_);
    }

    // False with errno set when the memory cannot be had.
    bool reserve(size_t capacity) {
        if (capacity <= capacity_) return true;
        capacity = round_up(capacity, kPage);
        void* address =
            data_ == nullptr ? map_fresh(capacity) : mremap(data_, capacity_, capacity, MREMAP_MAYMOVE);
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
    static constexpr size_t kPage = 4096;
    static constexpr size_t kHugePage = size_t{2} << 20;
    static constexpr size_t kHugePageThreshold = size_t{4} << 20;

    static size_t round_up(size_t n, size_t unit) { return (n + unit - 1) / unit * unit; }

    static void* map_fresh(size_t capacity) {
        constexpr int kFlags = MAP_PRIVATE | MAP_ANONYMOUS;
        if (capacity < kHugePageThreshold)
            return mmap(nullptr, capacity, PROT_READ | PROT_WRITE, kFlags, -1, 0);
        // Over-allocate by one huge page and trim both ends to an aligned start.
        void* raw = mmap(nullptr, capacity + kHugePage, PROT_READ | PROT_WRITE, kFlags, -1, 0);
        if (raw == MAP_FAILED) return raw;
        const auto begin = reinterpret_cast<uintptr_t>(raw);
        const uintptr_t aligned = round_up(begin, kHugePage);
        if (aligned > begin) munmap(raw, aligned - begin);
        const size_t tail = begin + capacity + kHugePage - (aligned + capacity);
        if (tail > 0) munmap(reinterpret_cast<void*>(aligned + capacity), tail);
        return reinterpret_cast<void*>(aligned);
    }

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
            return buffer.release(cut);
        }
        decided = !failure && bytes.find_first_not_of(" \t\n\r") != std::string_view::npos;
    }
    return buffer.release(size);
}

Result<InputText> read_descriptor(int fd, bool json_text) {
    struct stat info;
    if (fstat(fd, &info) != 0) return os_error(errno);
    if (S_ISDIR(info.st_mode)) return os_error(EISDIR);
    if (!S_ISREG(info.st_mode)) return read_owned(fd, 0, json_text);
    // Standard input may have been read partly before; the input is what remains.
    off_t offset = lseek(fd, 0, SEEK_CUR);
    if (offset < 0) offset = 0;
    const size_t expected = info.st_size > offset ? static_cast<size_t>(info.st_size - offset) : 0;
    Result<InputText> text = read_owned(fd, expected, json_text);
    if (!text || text.value().view().size() >= expected) return text;
    // Fewer bytes than the file held: a file that shrank meanwhile (cut by log rotation, say)
    // would otherwise pass for a complete one. Some files (in /sys) report more than they hold;
    // those keep their size.
    struct stat after;
    if (fstat(fd, &after) == 0 && after.st_size < info.st_size)
        return AppError::io("the file was truncated while it was read");
    return text;
}

}  // namespace

Result<InputText> read_input(const std::optional<std::string>& path, bool json_text) {
    int fd = STDIN_FILENO;
    if (path) {
        fd = open(path->c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return os_error(errno);
    }
    Result<InputText> text = read_descriptor(fd, json_text);
    if (path) close(fd);
    if (!text) return text;
    if (!is_valid_utf8(text.value().view())) return invalid_utf8();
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
