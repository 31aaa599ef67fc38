#pragma once
// A JSON or YAML file read through a window of bounded size, for runs that keep only what a
// selection builds: memory stays flat however large the file is.

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "document/value.h"
#include "error/input_position.h"
#include "error/result.h"
#include "formats/format.h"
#include "formats/json/array_splitter.h"
#include "input/growing_buffer.h"
#include "input/parallel_elements.h"
#include "input/read_steps.h"
#include "select/selection.h"
#include "text/position.h"
#include "text/text_feed.h"

namespace velk {

// The bytes are read piece by piece into a few windows used in turn, on a second thread where
// one starts (else on the parsing thread, as the parser needs them). Each window is handed over
// up to its last line feed, where no JSON token and no UTF-8 sequence is cut; a YAML window up to
// its last line feed before a line that starts with content, where no node written over several
// lines (a block scalar) is cut either. Windows are checked to be UTF-8 by the reader; the bytes
// after the cut start the next window, which grows for a stretch longer than itself. Once the
// parser has used a window, it is read into again. The failures, in their order, are those of
// reading the file whole.
//
// A large array of a JSON file whose elements a selection reads alike may be read by several
// threads instead (see ParallelElements); the windows then go on after what they read.
class WindowedInput final : public TextFeed, public ArraySplitter {
public:
    // Reads of one window ask for this much.
    static constexpr size_t kPieceSize = size_t{1} << 20;
    // Windows read ahead of the parser on a second thread.
    static constexpr size_t kWindows = 4;

    // Opens the named file for reading through windows as a text of `format` (JSON or YAML);
    // `on_thread` asks for a reading thread.
    // `array_threads` above 1 lets that many threads read large arrays of a JSON file.
    static Result<std::unique_ptr<WindowedInput>> open(const std::string& path, bool on_thread,
                                                       size_t piece_size = kPieceSize,
                                                       InputFormat format = InputFormat::json,
                                                       unsigned array_threads = 1);
    // The same with the rounds of those threads cut as `shape` says, for tests.
    static Result<std::unique_ptr<WindowedInput>> open_splitting(const std::string& path, bool on_thread,
                                                                 size_t piece_size, unsigned array_threads,
                                                                 ParallelElements::Shape shape);
    WindowedInput(const WindowedInput&) = delete;
    WindowedInput& operator=(const WindowedInput&) = delete;
    ~WindowedInput();

    // Reads the file as one JSON text, building what `selection` wants; then reads the rest of
    // the file. Once per input. The failure is the one a whole read gives: of reading the file
    // first, else of the text.
    Result<Value> read_json(const Selection* selection);
    // The same for a YAML file: its one document.
    Result<Value> read_yaml(const Selection* selection);
    // The document of the file's format.
    Result<Value> read(const Selection* selection) {
        return format_ == InputFormat::yaml ? read_yaml(selection) : read_json(selection);
    }
    InputFormat format() const { return format_; }
    // Reads the file to its end and gives the failure of reading it, if any.
    Status<> finish();
    // Reads the same file again, from its start, as a new input.
    Result<Value> read_again(const Selection* selection) const;
    // After the read: gives the windows' memory back, before the document is worked on.
    void release();

    Next wait_next(const char* end) override;
    // The text moves between windows: readers go on through `wait_next`.
    bool grows_in_place() const override { return false; }
    const char* wait_past(const char* end) override { return wait_next(end).end; }

    std::optional<Resume> read_elements(size_t offset, int depth, const Route& route,
                                        std::vector<Value>& items) override;

    // The bytes the file was found to hold when it was opened.
    size_t expected_size() const { return expected_; }

    // For a process that ends after the run: the threads that read large arrays are left to the
    // exit.
    void leave_threads_to_exit() {
        if (elements_) elements_->leave_threads_to_exit();
    }

    // The elements of large arrays read apart by several threads, for tests.
    size_t elements_read_apart() const { return elements_ ? elements_->elements_read() : 0; }

    // The memory the windows hold, for tests.
    size_t windows_capacity() const;

private:
    struct Window {
        GrowingBuffer buffer;
        size_t handed = 0;          // the bytes given to the parser
        size_t filled = 0;          // the bytes read into it; those after `handed` start the next one
        bool invalid_utf8 = false;  // among the bytes handed
    };

    WindowedInput(std::string path, int fd, off_t file_size, size_t expected, size_t piece_size,
                  bool on_thread, InputFormat format);
    static Result<std::unique_ptr<WindowedInput>> open_with(const std::string& path, bool on_thread,
                                                            size_t piece_size, InputFormat format,
                                                            unsigned array_threads,
                                                            ParallelElements::Shape shape);
    void read_all();  // the reading thread
    // Reads the next window; a failure to get memory ends the reading as the file's end would,
    // for `finish` to tell.
    bool read_window_guarded();
    // Starts the reading thread where there is to be one; the windows are read inline otherwise.
    void start_reading();
    // Drops every window and reads on from byte `offset` of the file, which lies past the end of
    // what the parser was handed: the first window then starts there.
    Next skip_to(size_t offset);
    // Reads the next window; false once the file has ended.
    bool read_window();
    bool fill(Window& window);
    void publish(bool last);
    Status<> read_failure() const;
    // Where the window may end among the first `filled` bytes of `data`, looking at the line
    // feeds from `from` on; 0 when nowhere yet.
    size_t cut_point(const char* data, size_t from, size_t filled) const;
    // The position of the place a YAML failure's mark names (lines and characters from 0),
    // read again from the file.
    Result<InputPosition> locate_mark(size_t line, size_t column) const;
    // Where the text's first `count` bytes end, read again from the file.
    Result<TextPosition> locate_in_file(size_t count);

    std::string path_;
    int fd_;
    off_t file_size_;
    size_t expected_;
    size_t piece_size_;
    bool on_thread_;
    InputFormat format_;
    Window windows_[kWindows];
    // The windows read, doubled, plus one once the last has been.
    std::atomic<uint64_t> published_{0};
    // The windows the parser is done with; past the end once it wants no more.
    std::atomic<uint64_t> released_{0};
    std::thread reader_;
    // Set to stop the reading thread after the window it reads, for a skip.
    std::atomic<bool> stop_reading_{false};
    // The threads that read large arrays, where there are several.
    std::optional<ParallelElements> elements_;
    // Whether the next window read is the file's first.
    bool at_file_start_ = true;
    // Where the window the parser holds lies in the file.
    size_t window_start_ = 0;
    size_t window_size_ = 0;
    const char* window_data_ = nullptr;
    // Whether a window the parser took held bytes that are not UTF-8.
    bool taken_invalid_utf8_ = false;
    // The parsing thread's side: the windows it has taken, and whether it holds the last.
    uint64_t taken_ = 0;
    bool holding_ = false;

    // The reading side's, read by the parsing thread once the last window is published.
    uint64_t read_ = 0;  // windows read
    // Watches the first bytes, so that a file whose start already makes the read fail is not
    // held whole in one window for want of a line feed.
    read_steps::JsonStart start_;
    size_t total_ = 0;  // bytes read from the file
    bool ended_ = false;
    bool invalid_utf8_ = false;
    std::optional<AppError> failure_;
    std::exception_ptr exception_;  // thrown while reading (memory ran out), rethrown by `finish`
};

}  // namespace velk
