#include "input/arriving_input.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "input/read_steps.h"
#include "resources/resources.h"
#include "text/utf8.h"

namespace velk {

using namespace read_steps;

namespace {

// The first read is small, so the parser starts while the next pieces are read.
constexpr size_t kFirstPiece = size_t{64} << 10;

}  // namespace

struct ArrivingInput::Reading {
    JsonStart start{true};
    size_t size = 0;
    size_t fed = 0;
    // The bytes before this hold no line feed after `fed`: each piece is searched once, so a
    // text without line feeds (minified JSON) costs one pass, not one pass per piece.
    size_t searched = 0;
    size_t ask = 0;
    bool ended = false;
};

Result<std::unique_ptr<ArrivingInput>> ArrivingInput::open(const std::optional<std::string>& path,
                                                           size_t min_size, size_t piece_size, Arrival how) {
    return open(
        path, [min_size, how](size_t size) { return size >= min_size ? std::optional(how) : std::nullopt; },
        piece_size);
}

Result<std::unique_ptr<ArrivingInput>> ArrivingInput::open(
    const std::optional<std::string>& path, const std::function<std::optional<Arrival>(size_t)>& arrival,
    size_t piece_size) {
    // Decided before opening, so an input read whole is opened once, by the whole read.
    Result<InputSize> size = input_size(path);
    if (!size) return std::move(size).error();
    // Only a regular file reports the size it has left to read.
    const size_t expected = size.value().expected;
    const std::optional<Arrival> how = expected == 0 ? std::nullopt : arrival(expected);
    if (!how) return std::unique_ptr<ArrivingInput>();
    // The file as opened is the one read.
    Result<OpenedInput> opened = open_sized_input(path);
    if (!opened) return std::move(opened).error();
    const OpenedInput& file = opened.value();
    std::unique_ptr<ArrivingInput> input(
        new ArrivingInput(file.fd, file.owns_fd, file.size.file_size, file.size.expected, piece_size));
    if (!input->start(*how)) return os_error(errno);
    return input;
}

ArrivingInput::ArrivingInput(int fd, bool owns_fd, off_t file_size, size_t expected, size_t piece_size)
    : fd_(fd), owns_fd_(owns_fd), file_size_(file_size), expected_(expected), piece_size_(piece_size) {}

ArrivingInput::~ArrivingInput() {
    if (reader_.joinable()) reader_.join();
    if (owns_fd_) close(fd_);
}

bool ArrivingInput::start(Arrival how) {
    // One byte more than the file holds tells a file that grew from one read to its end.
    if (!buffer_.reserve(expected_ + 1)) return false;
    data_ = buffer_.data();
    reading_ = std::make_unique<Reading>();
    reading_->ask = std::min(kFirstPiece, piece_size_);
    // Without a thread to be had, the pieces are read as the parser asks for them.
    on_demand_ = how == Arrival::on_demand || !try_start_thread(reader_, [this] { read_all(); });
    return true;
}

void ArrivingInput::read_all() {
    while (read_step()) {
    }
}

bool ArrivingInput::read_step() {
    try {
        return read_piece();
    } catch (...) {
        // Handed to the parsing thread, which finds it in `finish`; the parser stops waiting.
        exception_ = std::current_exception();
        reading_->ended = true;
        hand_over(static_cast<size_t>(handed_.load(std::memory_order_relaxed) >> 1), true);
        return false;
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
    if (on_demand_) {
        while (!reading_->ended && static_cast<size_t>(handed_.load(std::memory_order_relaxed) >> 1) <= want)
            read_step();
        return data_ + static_cast<size_t>(handed_.load(std::memory_order_relaxed) >> 1);
    }
    for (;;) {
        const uint64_t handed = handed_.load(std::memory_order_acquire);
        const auto fed = static_cast<size_t>(handed >> 1);
        if (fed > want || (handed & 1) != 0) return data_ + fed;
        handed_.wait(handed, std::memory_order_acquire);
    }
}

bool ArrivingInput::read_piece() {
    Reading& r = *reading_;
    if (r.ended) return false;
    const size_t capacity = buffer_.capacity();
    if (r.size == capacity) {
        // The file grew: the rest is read once the parser is done with this buffer.
        grew_ = true;
        end_reading();
        return false;
    }
    const ssize_t n = read_some(fd_, data_ + r.size, std::min(capacity - r.size, r.ask));
    if (n < 0) {
        failure_ = os_error(errno);
        end_reading();
        return false;
    }
    if (n == 0) {
        end_reading();
        return false;
    }
    r.size += static_cast<size_t>(n);
    r.ask = piece_size_;
    const std::string_view bytes(data_, r.size);
    if (const std::optional<size_t> cut = r.start.failing_cut(bytes)) {
        note_dropped_rest(fd_, bytes, *cut, failure_, invalid_utf8_);
        r.size = *cut;
        r.fed = r.size;
        end_reading();
        return false;
    }
    const void* line_feed = memrchr(data_ + r.searched, '\n', r.size - r.searched);
    r.searched = r.size;
    if (line_feed == nullptr) return true;
    const size_t piece_end = static_cast<size_t>(static_cast<const char*>(line_feed) - data_) + 1;
    hand_over(piece_end, false);
    // A piece ends after a line feed, so no sequence runs across its edges.
    if (!invalid_utf8_ && !is_valid_utf8(std::string_view(data_ + r.fed, piece_end - r.fed)))
        invalid_utf8_ = true;
    r.fed = piece_end;
    return true;
}

void ArrivingInput::end_reading() {
    Reading& r = *reading_;
    r.ended = true;
    size_ = r.size;
    // After a growth the rest is checked once it has been read.
    checked_ = grew_ ? r.fed : r.size;
    if (!grew_ && !failure_ && !invalid_utf8_ &&
        !is_valid_utf8(std::string_view(data_ + r.fed, r.size - r.fed)))
        invalid_utf8_ = true;
    hand_over(r.size, true);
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
    if (on_demand_) {
        while (read_step()) {
        }
    }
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
