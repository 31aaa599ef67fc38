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

// How a large file is read while it is parsed: on a second thread, or piece by piece on the
// parsing thread whenever the parser has used up what was read (no thread, but each piece is
// parsed while it is still in the cache).
enum class Arrival { on_thread, on_demand };

// The bytes are read into memory this process owns, piece by piece; each piece is handed over
// (see `TextFeed`) up to its last line feed, where no JSON token and no UTF-8 sequence is cut, and
// is checked to be UTF-8 by the reader. The whole text and the failures, in their order, are those
// of `read_input(path, true)`, and show only once `finish` has been called.
class ArrivingInput final : public TextFeed {
public:
    // Reads of one piece ask for this much; the first asks for less, so parsing starts early.
    static constexpr size_t kPieceSize = size_t{1} << 20;

    // Opens the named file, or takes standard input, when it is a regular file, not empty, for
    // whose size `arrival` tells a way to read it while it is parsed, and starts reading it so.
    // Null when it tells none: the input is then to be read whole. Failures are those of opening
    // it. When no thread starts, the file is read on demand.
    static Result<std::unique_ptr<ArrivingInput>> open(
        const std::optional<std::string>& path, const std::function<std::optional<Arrival>(size_t)>& arrival,
        size_t piece_size = kPieceSize);
    // The same for files of at least `min_size` bytes, read as `how`.
    static Result<std::unique_ptr<ArrivingInput>> open(const std::optional<std::string>& path,
                                                       size_t min_size, size_t piece_size = kPieceSize,
                                                       Arrival how = Arrival::on_thread);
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
    struct Reading;  // where the read of pieces stands between two of them

    ArrivingInput(int fd, bool owns_fd, off_t file_size, size_t expected, size_t piece_size);
    bool start(Arrival how);
    void read_all();  // the reading thread
    // Reads one piece; false once the read has ended. An exception ends it too: it is kept for
    // `finish`, and the parser stops waiting.
    bool read_step();
    bool read_piece();
    void end_reading();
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
    bool on_demand_ = false;  // read by the parsing thread in `wait_past` and `finish`
    std::unique_ptr<Reading> reading_;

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
