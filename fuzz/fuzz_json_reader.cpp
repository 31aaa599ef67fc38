// Any bytes: the JSON reader must answer with a value or a failure, reading everything or only
// what a selection wants, and checking a text must agree with reading it. A text that arrives in
// pieces, as a file read on a second thread does, must read to the same value, or to nothing
// exactly where the whole read fails.
#include <cstdint>
#include <string_view>
#include <vector>

#include "formats/json/json.h"
#include "selection_check.h"
#include "text/utf8.h"

namespace {

// Hands the text over up to each line feed in turn, as a file read on a second thread arrives,
// and, with `steps`, in pieces of `step` bytes after the first byte that is not a space, so
// pieces also end inside tokens.
class PieceFeed final : public velk::TextFeed {
public:
    PieceFeed(std::string_view text, bool steps) : text_(text) {
        const size_t first = steps ? text.find_first_not_of(' ') : std::string_view::npos;
        const size_t step = text.empty() ? 1u : static_cast<unsigned char>(text[0]) % 7u + 1u;
        for (size_t i = 0; i < text.size(); ++i) {
            const bool line_end = text[i] == '\n';
            const bool step_end = first != std::string_view::npos && i > first && (i - first) % step == 0;
            if (line_end || step_end) ends_.push_back(line_end ? i + 1 : i);
        }
        ends_.push_back(text.size());
    }
    std::string_view first() const { return text_.substr(0, ends_[0]); }
    const char* wait_past(const char* end) override {
        if (end != text_.data() + ends_[next_]) __builtin_trap();
        while (next_ + 1 < ends_.size() && ends_[next_] <= static_cast<size_t>(end - text_.data())) ++next_;
        return text_.data() + ends_[next_];
    }

private:
    std::string_view text_;
    std::vector<size_t> ends_;
    size_t next_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!velk::is_valid_utf8(text)) return 0;
    auto full = velk::read_json(text);
    auto lean = velk::read_json(text, &velk::fuzz::checked_selection());
    auto named = velk::read_json(text, &velk::fuzz::checked_selection_with_every_name());
    if (!velk::fuzz::selection_changes_nothing(full, lean, named)) __builtin_trap();
    if (full.ok() != velk::is_json(text)) __builtin_trap();
    PieceFeed feed(text, true);
    std::optional<velk::Value> arrived = velk::read_arriving_json(feed.first(), feed, nullptr);
    if (arrived && (!full || !(*arrived == full.value()))) __builtin_trap();
    // Along the selection, unselected values long enough are checked on the structural index,
    // which waits for the pieces it runs into; pieces cut after line feeds split no token, so the
    // read gives a value exactly where the whole read does.
    PieceFeed lines(text, false);
    std::optional<velk::Value> lean_arrived =
        velk::read_arriving_json(lines.first(), lines, &velk::fuzz::checked_selection());
    if (lean_arrived.has_value() != lean.ok() || (lean_arrived && !(*lean_arrived == lean.value())))
        __builtin_trap();
    return 0;
}
