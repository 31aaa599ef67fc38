#pragma once
// Cuts the bytes arriving on standard input into message lines, each at most a given length.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace velk::mcp {

class LineSplitter {
public:
    explicit LineSplitter(size_t max_line_bytes) : max_line_bytes_(max_line_bytes) {}

    // Feeds a chunk of bytes; `on_line` gets each line completed by it, without its line feed
    // (or carriage return and line feed). A line over the maximum comes as `on_oversized` once,
    // and its bytes are dropped up to its line feed. Blank lines are skipped.
    void feed(std::string_view chunk, const std::function<void(std::string_view)>& on_line,
              const std::function<void()>& on_oversized);

    // At the end of the input: the last line when it had no line feed.
    void finish(const std::function<void(std::string_view)>& on_line);

private:
    void emit(std::string_view line, const std::function<void(std::string_view)>& on_line);

    size_t max_line_bytes_;
    std::string pending_;
    bool dropping_ = false;  // inside a line already reported as oversized
};

}  // namespace velk::mcp
