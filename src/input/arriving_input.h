#pragma once
// A large file read on a second thread while the first already parses what has arrived.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "error/result.h"
#include "input/growing_buffer.h"
#include "input/read_input.h"
#include "text/text_feed.h"

namespace velk {

// The bytes are read into memory this process owns, piece by piece; each piece is handed over
// (see `TextFeed`) up to its last line feed, where no JSON token and no UTF-8 sequence is cut, and
// is checked to be UTF-8 on the reading thread. The whole text and the failures, in their order,
// are those of `read_input(path, true)`, and show only once `finish` has been called.
class ArrivingInput final : public TextFeed {
public:
    // Reads of one piece ask for this much; the first asks for less, so parsing starts early.
    static constexpr size_t kPieceSize = size_t{1} << 20;

    // Opens the named file, or takes standard input, and starts reading it when it is a regular
    // file, not empty, whose size `read_on_thread` finds worth a thread. Null when it is not: the
    // input is then to be read whole. Failures are those of opening it. When no thread starts,
    // the file is read whole here.
    static Result<std::unique_ptr<ArrivingInput>> open(const std::optional<std::string>& path,
                                                       const std::function<bool(size_t)>& read_on_thread,
                                                       size_t piece_size = kPieceSize);
    // The same for files of at least `min_size` bytes.
    static Result<std::unique_ptr<ArrivingInput>> open(const std::optional<std::string>& path,
                                                       size_t min_size, size_t piece_size = kPieceSize);
    ArrivingInput(const ArrivingInput&) = delete;
    ArrivingInput& operator=(const ArrivingInput&) = delete;
    ~ArrivingInput();

    // The size the system reported when the file was opened.
    size_t expected_size() const { return expected_; }
    // Where the text starts; nothing has necessarily arrived yet.
    std::string_view arrived_so_far() const;
    const char* wait_past(const char* end) override;

    // Waits for the read to end; a file that grew meanwhile is read on to its new end. The
    // whole text, or the failure reading it whole would give. An exception thrown on the reading
    // thread is thrown again here.
    Result<std::string_view> finish();
    // After `finish`: whether everything fed to the parser was the whole text. False when the
    // file grew past the size it had when opened.
    bool fed_whole() const { return !grew_; }
    // Gives the memory back; the text is gone from then on.
    void release();

private:
    ArrivingInput(int fd, bool owns_fd, off_t file_size, size_t expected, size_t piece_size);
    bool start();
    void read_all();  // the reading thread
    void read_pieces();
    void hand_over(size_t fed, bool last);
    Status<> read_on_after_growth();

    int fd_;
    bool owns_fd_;
    off_t file_size_;
    size_t expected_;
    size_t piece_size_;
    GrowingBuffer buffer_;
    char* data_ = nullptr;  // the buffer's start while the reading thread may write to it
    // What has been handed over: its end, doubled, plus one once no more will come.
    std::atomic<uint64_t> handed_{0};
    std::thread reader_;

    // Written by the reading thread, read only after it has been joined.
    size_t size_ = 0;
    size_t checked_ = 0;  // the bytes found to be UTF-8 so far
    bool grew_ = false;   // the buffer filled before the file ended
    bool invalid_utf8_ = false;
    std::optional<AppError> failure_;
    std::exception_ptr exception_;  // thrown while reading (memory ran out), rethrown by `finish`
    bool finished_ = false;

    InputText text_;
};

}  // namespace velk
