#include "input/windowed_input.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "formats/json/element_bounds.h"
#include "formats/json/json.h"
#include "formats/yaml/mark_position.h"
#include "formats/yaml/yaml.h"
#include "input/read_steps.h"
#include "resources/resources.h"
#include "text/utf8.h"

namespace velk {

using namespace read_steps;

namespace {

// The bytes the first read of a file asks for.
constexpr size_t kFirstRead = size_t{64} << 10;

// What the parser sets `released_` to once it wants no more windows: the reader then reads on
// into any of them.
constexpr uint64_t kNoMoreWanted = uint64_t{1} << 62;

}  // namespace

Result<std::unique_ptr<WindowedInput>> WindowedInput::open(const std::string& path, bool on_thread,
                                                           size_t piece_size, InputFormat format,
                                                           unsigned array_threads) {
    return open_with(path, on_thread, piece_size, format, array_threads, ParallelElements::Shape{});
}

Result<std::unique_ptr<WindowedInput>> WindowedInput::open_splitting(const std::string& path, bool on_thread,
                                                                     size_t piece_size,
                                                                     unsigned array_threads,
                                                                     ParallelElements::Shape shape) {
    return open_with(path, on_thread, piece_size, InputFormat::json, array_threads, shape);
}

Result<std::unique_ptr<WindowedInput>> WindowedInput::open_with(const std::string& path, bool on_thread,
                                                                size_t piece_size, InputFormat format,
                                                                unsigned array_threads,
                                                                ParallelElements::Shape shape) {
    Result<OpenedInput> opened = open_sized_input(path);
    if (!opened) return std::move(opened).error();
    const OpenedInput& file = opened.value();
    std::unique_ptr<WindowedInput> input(new WindowedInput(
        path, file.fd, file.size.file_size, file.size.expected, piece_size, on_thread, format));
    if (format == InputFormat::json && array_threads > 1)
        input->elements_.emplace(input->fd_, input->expected_, array_threads, shape);
    input->start_reading();
    return input;
}

void WindowedInput::start_reading() {
    if (!on_thread_) return;
    // The first window, a short one at the file's start, is read here: the parser starts on it at
    // once instead of waiting for a thread to start and wake it.
    if (!read_window_guarded()) return;
    // Without a thread to be had, the windows are read as the parser asks for them. The flag
    // is set before the thread starts, which reads it.
    if (!try_start_thread(reader_, [this] { read_all(); })) on_thread_ = false;
}

WindowedInput::WindowedInput(std::string path, int fd, off_t file_size, size_t expected, size_t piece_size,
                             bool on_thread, InputFormat format)
    : path_(std::move(path)),
      fd_(fd),
      file_size_(file_size),
      expected_(expected),
      piece_size_(piece_size),
      on_thread_(on_thread),
      format_(format),
      start_(format == InputFormat::json) {}

WindowedInput::~WindowedInput() {
    if (reader_.joinable()) {
        released_.store(kNoMoreWanted, std::memory_order_release);
        released_.notify_all();
        reader_.join();
    }
    close(fd_);
}

size_t WindowedInput::windows_capacity() const {
    size_t bytes = 0;
    for (const Window& window : windows_) bytes += window.buffer.capacity();
    return bytes;
}

void WindowedInput::read_all() {
    while (read_window_guarded()) {
    }
}

bool WindowedInput::read_window_guarded() {
    try {
        return read_window();
    } catch (...) {
        // Handed to the parsing thread, which finds it in `finish`; the parser stops waiting.
        exception_ = std::current_exception();
        ended_ = true;
        Window& window = windows_[read_ % kWindows];
        window.handed = 0;
        window.filled = 0;
        ++read_;
        publish(true);
        return false;
    }
}

bool WindowedInput::read_window() {
    if (ended_) return false;
    const uint64_t n = read_;
    // The window to read into may still be the parser's.
    while (on_thread_) {
        if (stop_reading_.load(std::memory_order_acquire)) return false;
        const uint64_t released = released_.load(std::memory_order_acquire);
        if (released >= kNoMoreWanted || n - released < kWindows) break;
        released_.wait(released, std::memory_order_acquire);
    }
    if (stop_reading_.load(std::memory_order_acquire)) return false;
    Window& window = windows_[n % kWindows];
    // The bytes after the last window's final line feed start this one.
    size_t carry = 0;
    const char* carried = nullptr;
    if (n > 0) {
        const Window& last = windows_[(n - 1) % kWindows];
        carry = last.filled - last.handed;
        carried = last.buffer.data() + last.handed;
    }
    window.handed = 0;
    window.filled = 0;
    window.invalid_utf8 = false;
    if (!window.buffer.reserve(carry + piece_size_)) {
        failure_ = os_error(errno);
    } else {
        if (carry != 0) std::memcpy(window.buffer.data(), carried, carry);
        window.filled = carry;
        if (fill(window)) return true;
    }
    ended_ = true;
    window.handed = window.filled;
    window.invalid_utf8 = !failure_ && !is_valid_utf8(std::string_view(window.buffer.data(), window.filled));
    if (window.invalid_utf8) invalid_utf8_ = true;
    ++read_;
    publish(true);
    return false;
}

size_t WindowedInput::cut_point(const char* data, size_t from, size_t filled) const {
    size_t end = filled;
    while (end > from) {
        const void* found = memrchr(data + from, '\n', end - from);
        if (found == nullptr) return 0;
        const auto line_feed = static_cast<size_t>(static_cast<const char*>(found) - data);
        if (format_ != InputFormat::yaml) return line_feed + 1;
        // A line that starts with content ends every block scalar and multi-line node before it;
        // the line feed it follows is a cut only once its first byte has been read.
        if (line_feed + 1 < filled) {
            const char first = data[line_feed + 1];
            if (first != ' ' && first != '\n' && first != '\r' && first != '\t') return line_feed + 1;
        }
        end = line_feed;
    }
    return 0;
}

bool WindowedInput::fill(Window& window) {
    // What was carried holds no cut, but for a YAML line feed at its end, whose next byte is not
    // read yet.
    size_t searched = format_ == InputFormat::yaml && window.filled != 0 ? window.filled - 1 : window.filled;
    for (;;) {
        if (window.filled == window.buffer.capacity() && !window.buffer.reserve(window.filled * 2)) {
            failure_ = os_error(errno);
            return false;
        }
        char* data = window.buffer.data();
        // The file's first read is short, so that the parser starts at once (and, for a large
        // array near the start, hands it to the threads that read it apart).
        const size_t piece = total_ == 0 ? std::min(piece_size_, kFirstRead) : piece_size_;
        const ssize_t n =
            read_some(fd_, data + window.filled, std::min(window.buffer.capacity() - window.filled, piece));
        if (n < 0) {
            failure_ = os_error(errno);
            return false;
        }
        if (n == 0) return false;
        window.filled += static_cast<size_t>(n);
        total_ += static_cast<size_t>(n);
        if (read_ == 0 && at_file_start_) {
            // Everything read so far is in this window: the rest is only checked to be UTF-8.
            const std::string_view bytes(data, window.filled);
            if (const std::optional<size_t> cut = start_.failing_cut(bytes)) {
                note_dropped_rest(fd_, bytes, *cut, failure_, invalid_utf8_);
                window.filled = *cut;
                total_ = *cut;
                return false;
            }
        }
        const size_t cut = cut_point(data, searched, window.filled);
        // A last byte that is a line feed may become a YAML cut once the next one is read.
        searched = window.filled - (format_ == InputFormat::yaml ? 1 : 0);
        if (cut == 0) continue;
        window.handed = cut;
        // A window ends after a line feed, so no sequence runs across its edges.
        window.invalid_utf8 = !is_valid_utf8(std::string_view(data, window.handed));
        if (window.invalid_utf8) invalid_utf8_ = true;
        ++read_;
        publish(false);
        return true;
    }
}

void WindowedInput::publish(bool last) {
    published_.store((read_ << 1) | (last ? 1 : 0), std::memory_order_release);
    published_.notify_all();
}

TextFeed::Next WindowedInput::wait_next(const char* end) {
    // Every byte before `end` has been used: the window it is in may be read into again.
    if (holding_) {
        holding_ = false;
        released_.fetch_add(1, std::memory_order_release);
        if (on_thread_) released_.notify_all();
    }
    for (;;) {
        const uint64_t published = published_.load(std::memory_order_acquire);
        if ((published >> 1) > taken_) break;
        if ((published & 1) != 0) return {end, end};
        if (on_thread_)
            published_.wait(published, std::memory_order_acquire);
        else
            read_window();
    }
    const Window& window = windows_[taken_ % kWindows];
    ++taken_;
    holding_ = true;
    if (window.invalid_utf8) taken_invalid_utf8_ = true;
    window_start_ += window_size_;
    window_size_ = window.handed;
    window_data_ = window.buffer.data();
    return {window.buffer.data(), window.buffer.data() + window.handed};
}

std::optional<ArraySplitter::Resume> WindowedInput::read_elements(size_t offset, int depth,
                                                                  const Route& route,
                                                                  std::vector<Value>& items) {
    if (!elements_) return std::nullopt;
    // An array that closes within the bytes after it the window holds is short: left to the parser.
    if (offset >= window_start_ && offset < window_start_ + window_size_) {
        const char* at = window_data_ + (offset - window_start_);
        const auto held = static_cast<size_t>(window_data_ + window_size_ - at);
        if (json::array_close(at, at + std::min(elements_->shape().short_array, held)) != nullptr)
            return std::nullopt;
    }
    const std::optional<size_t> resume = elements_->read(offset, depth, route, items);
    if (!resume) return std::nullopt;
    return Resume{*resume, skip_to(*resume)};
}

TextFeed::Next WindowedInput::skip_to(size_t offset) {
    if (reader_.joinable()) {
        stop_reading_.store(true, std::memory_order_release);
        // A change of value wakes a reader waiting for a window, which then sees the stop.
        released_.store(kNoMoreWanted, std::memory_order_release);
        released_.notify_all();
        reader_.join();
        stop_reading_.store(false, std::memory_order_relaxed);
    }
    // What was read past the parser's window is read again from the offset on. The bytes before
    // it were checked by the windows the parser took and by the threads that read the elements.
    if (exception_) return {nullptr, nullptr};
    for (Window& window : windows_) {
        window.handed = 0;
        window.filled = 0;
        window.invalid_utf8 = false;
    }
    invalid_utf8_ = taken_invalid_utf8_;
    failure_.reset();
    ended_ = false;
    read_ = 0;
    taken_ = 0;
    holding_ = false;
    published_.store(0, std::memory_order_relaxed);
    released_.store(0, std::memory_order_relaxed);
    at_file_start_ = false;
    total_ = offset;
    window_start_ = offset;
    window_size_ = 0;
    if (lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
        failure_ = os_error(errno);
        ended_ = true;
        publish(true);
        return {nullptr, nullptr};
    }
    start_reading();
    return wait_next(nullptr);
}

Status<> WindowedInput::finish() {
    released_.store(kNoMoreWanted, std::memory_order_release);
    released_.notify_all();
    holding_ = false;
    if (reader_.joinable()) reader_.join();
    if (!on_thread_) {
        while (read_window()) {
        }
    }
    if (exception_) std::rethrow_exception(std::exchange(exception_, nullptr));
    return read_failure();
}

Result<Value> WindowedInput::read_json(const Selection* selection) {
    Result<Value, FailureRecord> read = read_fed_json(nullptr, *this, selection, elements_ ? this : nullptr);
    // The rest of the file is read even after a failure: a failure to read it comes first.
    Status<> rest = finish();
    if (!rest) return std::move(rest).error();
    if (read) return std::move(read).value();
    const FailureRecord& failure = read.error();
    Result<TextPosition> at = locate_in_file(failure.offset);
    if (!at) return std::move(at).error();
    FormatError error = positioned_failure(failure, at.value(), total_);
    return AppError::parse(std::string(format_name(InputFormat::json)), error.message, error.position);
}

void WindowedInput::release() {
    for (Window& window : windows_) window.buffer.free();
}

Result<Value> WindowedInput::read_yaml(const Selection* selection) {
    std::optional<Result<Value, YamlFedFailure>> read = read_fed_yaml(*this, selection, YamlScanner::Fastest);
    // The rest of the file is read even after a failure: a failure to read it comes first.
    Status<> rest = finish();
    if (!rest) return std::move(rest).error();
    if (!read) {
        // The block scanner's events cannot tell: libyaml reads the file again from its start,
        // once what they built is given back.
        read.reset();
        Result<std::unique_ptr<WindowedInput>> again = open(path_, on_thread_, piece_size_, format_);
        if (!again) return std::move(again).error();
        read = read_fed_yaml(*again.value(), selection, YamlScanner::Libyaml);
        Status<> second = again.value()->finish();
        if (!second) return std::move(second).error();
    }
    if (read->ok()) return std::move(*read).value();
    YamlFedFailure& failure = read->error();
    std::optional<InputPosition> position;
    if (failure.mark) {
        Result<InputPosition> at = locate_mark(failure.mark->line, failure.mark->column);
        if (!at) return std::move(at).error();
        position = at.value();
    }
    return AppError::parse(std::string(format_name(InputFormat::yaml)), failure.message, position);
}

Result<InputPosition> WindowedInput::locate_mark(size_t line, size_t column) const {
    // The text before the mark has left the windows: it is walked again, window by window.
    Result<std::unique_ptr<WindowedInput>> again = open(path_, false, piece_size_, format_);
    if (!again) return std::move(again).error();
    WindowedInput& input = *again.value();
    yaml::MarkWalker walker(yaml::YamlMark{line, column});
    const char* end = nullptr;
    for (;;) {
        const Next next = input.wait_next(end);
        if (next.begin == next.end) break;
        if (walker.walk(std::string_view(next.begin, static_cast<size_t>(next.end - next.begin)))) break;
        end = next.end;
    }
    return walker.position();
}

Result<Value> WindowedInput::read_again(const Selection* selection) const {
    Result<std::unique_ptr<WindowedInput>> again = open(path_, on_thread_, piece_size_, format_);
    if (!again) return std::move(again).error();
    return again.value()->read(selection);
}

Status<> WindowedInput::read_failure() const {
    if (failure_) return *failure_;
    if (total_ < expected_ && shrank(fd_, file_size_)) return truncated();
    if (invalid_utf8_) return invalid_utf8();
    return Ok{};
}

Result<TextPosition> WindowedInput::locate_in_file(size_t count) {
    // The bytes before the failure have left the window: their line feeds are counted again.
    GrowingBuffer& buffer = windows_[0].buffer;
    if (!buffer.reserve(piece_size_)) return os_error(errno);
    TextPosition at;
    size_t offset = 0;
    while (offset < count) {
        const size_t want = std::min(buffer.capacity(), count - offset);
        const ssize_t n = pread(fd_, buffer.data(), want, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return os_error(errno);
        }
        if (n == 0) break;
        const std::string_view bytes(buffer.data(), static_cast<size_t>(n));
        at.line += count_line_feeds(bytes);
        const size_t last = bytes.rfind('\n');
        if (last != std::string_view::npos) at.line_start = offset + last + 1;
        offset += static_cast<size_t>(n);
    }
    at.column = std::min(count, offset) - at.line_start;
    return at;
}

}  // namespace velk
