/*
 * Cuts a stream of byte chunks into lines, keeping an unfinished line in pending_ from one feed to
 * the next and passing finished ones through emit to the callback. Chunks must be fed in order,
 * with finish called after the last one, because a line without a line feed is held until then.
 */
#include "mcp/line_splitter.h"

namespace velk::mcp {

void LineSplitter::emit(std::string_view line, const std::function<void(std::string_view)>& on_line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find_first_not_of(" \t") == std::string_view::npos) return;
    // The view may point into the caller's chunk or into pending_, which is cleared afterwards, so
    // the callback must not keep it.
    on_line(line);
}

void LineSplitter::feed(std::string_view chunk, const std::function<void(std::string_view)>& on_line,
                        const std::function<void()>& on_oversized) {
    while (!chunk.empty()) {
        const size_t feed_at = chunk.find('\n');
        const std::string_view piece = chunk.substr(0, feed_at);
        if (!dropping_) {
            // Checked before appending, so pending_ never exceeds the maximum: with a limit of 10,
            // 8 bytes held and a piece of 3 are dropped.
            if (pending_.size() + piece.size() > max_line_bytes_) {
                pending_.clear();
                dropping_ = true;
                on_oversized();
            } else if (feed_at != std::string_view::npos && pending_.empty()) {
                // The common case: a whole line inside the chunk, handled where it stands.
                emit(piece, on_line);
            } else {
                pending_.append(piece);
                if (feed_at != std::string_view::npos) {
                    emit(pending_, on_line);
                    pending_.clear();
                }
            }
        }
        if (feed_at == std::string_view::npos) return;
        dropping_ = false;
        chunk.remove_prefix(feed_at + 1);
    }
}

void LineSplitter::finish(const std::function<void(std::string_view)>& on_line) {
    if (!dropping_ && !pending_.empty()) emit(pending_, on_line);
    pending_.clear();
    dropping_ = false;
}

}  // namespace velk::mcp
