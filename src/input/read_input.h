#pragma once
// Acquiring the whole input and deciding its format from a file name.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "error/result.h"
#include "formats/format.h"
#include "input/growing_buffer.h"
#include "resources/resources.h"

namespace velk {

// The whole input, checked to be UTF-8, in an anonymous mapping this process owns.
class InputText {
public:
    InputText() = default;
    InputText(InputText&& other) noexcept;
    InputText& operator=(InputText&& other) noexcept;
    InputText(const InputText&) = delete;
    InputText& operator=(const InputText&) = delete;
    ~InputText();

    std::string_view view() const { return view_; }
    // Gives the memory back; the view is empty from then on.
    void release();

    // Takes ownership of an anonymous mapping (unmapped on destruction); the text is `view`,
    // inside it.
    static InputText from_mapping(void* address, size_t length, std::string_view view);

private:
    void* mapping_ = nullptr;
    size_t mapping_length_ = 0;
    std::string_view view_;
};

// Reads the named file, or all of standard input when no path is given. Failures are `io`.
// `json_text` says the text will be read as JSON: when its first bytes already make that read
// fail, only that much is kept and the rest is merely checked to be UTF-8, which ends the same
// way without holding the whole input.
Result<InputText> read_input(const std::optional<std::string>& path, bool json_text = false);

// An input read in pieces of whole lines into buffers that the caller reuses, so that memory stays
// flat however many lines there are. Every piece ends just after a line feed, but the last one
// may not. The failures and their order are those of `read_input`: a failed read, then a file
// truncated while it was read, then bytes that are not UTF-8, wherever in the input they are;
// so a failure shows only once the whole input has been read.
class LinePieces {
public:
    // Pieces are cut from a buffer that grows to this size, and further only for a longer line.
    static constexpr size_t kPieceSize = kLinePieceSize;

    // Opens the named file, or takes standard input. Failures are `io`.
    static Result<LinePieces> open(const std::optional<std::string>& path, size_t piece_size = kPieceSize);
    LinePieces(LinePieces&& other) noexcept;
    LinePieces& operator=(LinePieces&&) = delete;
    LinePieces(const LinePieces&) = delete;
    LinePieces& operator=(const LinePieces&) = delete;
    ~LinePieces();

    // Reads the next piece into the start of `buffer`, growing it as needed; empty once the input
    // is over and found sound. A piece holding bytes that are not UTF-8 is not handed out: the
    // rest is read to its end and the failure reported then.
    Result<std::string_view> next(GrowingBuffer& buffer);

    // The size the system reports for the input (a hint), zero when it reports none.
    size_t expected_size() const { return expected_; }

    // From now on pieces are handed out unchecked for UTF-8: the caller checks them (on several
    // threads) and reports `invalid_utf8()` itself, once the input is over without a failure.
    void leave_utf8_to_caller() { check_utf8_ = false; }

private:
    LinePieces(int fd, bool owns_fd, int64_t start_size, size_t expected, size_t piece_size);

    int fd_ = -1;
    bool owns_fd_ = false;
    int64_t start_size_ = 0;  // the file's size when it was opened
    size_t expected_ = 0;     // zero but for a regular file, whose size is known and may shrink
    size_t piece_size_;
    size_t first_buffer_;
    std::string carry_;  // what was read after the last piece's final line feed
    size_t total_ = 0;   // bytes read so far
    bool at_end_ = false;
    bool invalid_utf8_ = false;
    bool check_utf8_ = true;
};

// json, yaml, toml or ndjson from the last path component's extension; absent otherwise.
std::optional<InputFormat> format_from_extension(std::string_view path);

}  // namespace velk
