#include "input/arriving_input.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "input/read_steps.h"
#include "text/utf8.h"

namespace velk {

using namespace read_steps;

namespace {

// The first read is small, so the parser starts while the next pieces are read.
constexpr size_t kFirstPiece = size_t{64} << 10;

bool has_second_core() {
    static const bool two_cores = std::thread::hardware_concurrency() >= 2;
    return two_cores;
}

}  // namespace

Result<std::unique_ptr<ArrivingInput>> ArrivingInput::open(const std::optional<std::string>& path,
                                                           size_t min_size, size_t piece_size) {
    // Decided before opening, so an input read whole is opened once, by the whole read.
    Result<InputSize> size = input_size(path);
    if (!size) return std::move(size).error();
    // Only a regular file reports the size it has left to read.
    const size_t expected = size.value().expected;
    if (expected == 0 || expected < min_size || !has_second_core()) return std::unique_ptr<ArrivingInput>();
    // The file as opened is the one read.
    Result<OpenedInput> opened = open_sized_input(path);
    if (!opened) return std::move(opened).error();
    const OpenedInput& file = opened.value();
    std::unique_ptr<ArrivingInput> input(
        new ArrivingInput(file.fd, file.owns_fd, file.size.file_size, file.size.expected, piece_size));
    if (!input->start()) return os_error(errno);
    return input;
}

ArrivingInput::ArrivingInput(int fd, bool owns_fd, off_t file_size, size_t expected, size_t piece_size)
    : fd_(fd), owns_fd_(owns_fd), file_size_(file_size), expected_(expected), piece_size_(piece_size) {}

ArrivingInput::~ArrivingInput() {
    if (reader_.joinable()) reader_.join();
    if (owns_fd_) close(fd_);
}

bool ArrivingInput::start() {
    // One byte more than the file holds tells a file that grew from one read to its end.
    if (!buffer_.reserve(expected_ + 1)) return false;
    data_ = buffer_.data();
    try {
        reader_ = std::thread([this] { read_all(); });
    } catch (const std::system_error&) {
        // No thread to be had: the input is read here, before the parser starts.
        read_all();
    }
    return true;
}

void ArrivingInput::read_all() {
    try {
        read_pieces();
    } catch (...) {
        // Handed to the parsing thread, which finds it in `finish`; the parser stops waiting.
        exception_ = std::current_exception();
        hand_over(static_cast<size_t>(handed_.load(std::memory_order_relaxed) >> 1), true);
    }
}

std::string_view ArrivingInput::arrived_so_far() const {
    return std::string_view(data_, static_cast<size_t>(handed_.load(std::memory_order_acquire) >> 1));
}

void ArrivingInput::hand_over(size_t fed, bool last) {
    handed_.store((uint64_t{fed} << 1) | (last ? 1 : 0), std::memory_order_release);
    handed_.notify_all();
}

const char* ArrivingInput::wait_past(const char* end) {
    const auto want = static_cast<size_t>(end - data_);
    for (;;) {
        const uint64_t handed = handed_.load(std::memory_order_acquire);
        const auto fed = static_cast<size_t>(handed >> 1);
        if (fed > want || (handed & 1) != 0) return data_ + fed;
        handed_.wait(handed, std::memory_order_acquire);
    }
}

void ArrivingInput::read_pieces() {
    const size_t capacity = buffer_.capacity();
    JsonStart start(true);
    size_t size = 0;
    size_t fed = 0;
    // The bytes before this hold no line feed after `fed`: each piece is searched once, so a
    // text without line feeds (minified JSON) costs one pass, not one pass per piece.
    size_t searched = 0;
    size_t ask = std::min(kFirstPiece, piece_size_);
    for (;;) {
        if (size == capacity) {
            // The file grew: the rest is read once the parser is done with this buffer.
            grew_ = true;
            break;
        }
        const ssize_t n = read_some(fd_, data_ + size, std::min(capacity - size, ask));
        if (n < 0) {
            failure_ = os_error(errno);
            break;
        }
        if (n == 0) break;
        size += static_cast<size_t>(n);
        ask = piece_size_;
        const std::string_view bytes(data_, size);
        if (const std::optional<size_t> cut = start.failing_cut(bytes)) {
            Result<bool> all_utf8 = check_dropped_rest(fd_, bytes, *cut);
            if (!all_utf8)
                failure_ = std::move(all_utf8).error();
            else if (!all_utf8.value())
                invalid_utf8_ = true;
            size = *cut;
            fed = size;
            break;
        }
        const void* line_feed = memrchr(data_ + searched, '\n', size - searched);
        searched = size;
        if (line_feed == nullptr) continue;
        const size_t piece_end = static_cast<size_t>(static_cast<const char*>(line_feed) - data_) + 1;
        hand_over(piece_end, false);
        // A piece ends after a line feed, so no sequence runs across its edges.
        if (!invalid_utf8_ && !is_valid_utf8(std::string_view(data_ + fed, piece_end - fed)))
            invalid_utf8_ = true;
        fed = piece_end;
    }
    size_ = size;
    // After a growth the rest is checked once it has been read.
    checked_ = grew_ ? fed : size;
    if (!grew_ && !failure_ && !invalid_utf8_ && !is_valid_utf8(std::string_view(data_ + fed, size - fed)))
        invalid_utf8_ = true;
    hand_over(size, true);
}

Status<> ArrivingInput::read_on_after_growth() {
    for (;;) {
        const ssize_t n = read_on(fd_, buffer_, size_);
        if (n < 0) return os_error(errno);
        if (n == 0) break;
        size_ += static_cast<size_t>(n);
    }
    data_ = buffer_.data();
    if (!invalid_utf8_ && !is_valid_utf8(std::string_view(data_ + checked_, size_ - checked_)))
        invalid_utf8_ = true;
    checked_ = size_;
    return Ok{};
}

Result<std::string_view> ArrivingInput::finish() {
    if (reader_.joinable()) reader_.join();
    if (exception_) std::rethrow_exception(std::exchange(exception_, nullptr));
    if (!finished_) {
        finished_ = true;
        if (grew_ && !failure_) {
            Status<> rest = read_on_after_growth();
            if (!rest) failure_ = std::move(rest).error();
        }
        const GrowingBuffer::Mapping mapping = buffer_.release();
        text_ =
            InputText::from_mapping(mapping.data, mapping.capacity, std::string_view(mapping.data, size_));
    }
    if (failure_) return *failure_;
    if (size_ < expected_ && shrank(fd_, file_size_)) return truncated();
    if (invalid_utf8_) return invalid_utf8();
    return text_.view();
}

void ArrivingInput::release() { text_.release(); }

}  // namespace velk
