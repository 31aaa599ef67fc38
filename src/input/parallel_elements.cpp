#include "input/parallel_elements.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <string_view>

#include "formats/json/array_splitter.h"
#include "formats/json/element_bounds.h"
#include "text/utf8.h"

namespace velk {

namespace {

bool read_exactly(int fd, char* into, size_t count, size_t offset) {
    while (count != 0) {
        const ssize_t n = pread(fd, into, count, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        into += n;
        count -= static_cast<size_t>(n);
        offset += static_cast<size_t>(n);
    }
    return true;
}

// Bytes read from before a stretch, for the UTF-8 sequence and the backslashes its start cuts.
constexpr size_t kLookBehind = 64;

}  // namespace

struct ParallelElements::Stretch {
    // The stretch's bytes within the round's buffer.
    size_t begin = 0;
    size_t end = 0;
    // Whether its bytes read whole and, from the first sequence that starts in it to the last
    // that ends in it, are UTF-8; the bytes after `checked_end` are the next stretch's to check.
    bool read = false;
    bool valid_utf8 = false;
    size_t checked_end = 0;
    // Whether its first byte is escaped; absent when a run of backslashes reaches back too far.
    std::optional<bool> escaped_first;
    json::StretchNesting nesting;
    // Where it starts, as the stretches before it tell.
    bool in_string = false;
    int64_t depth = 0;
    // Its walk: from the separator or element `first` on.
    const char* first = nullptr;
    json::ElementRun run;
    std::vector<Value> items;
};

ParallelElements::ParallelElements(int fd, size_t file_size, unsigned threads, Shape shape)
    : fd_(fd),
      file_size_(file_size),
      threads_(threads),
      shape_(shape),
      pool_(std::make_unique<WorkerPool>(threads > 1 ? threads - 1 : 0)) {}

ParallelElements::~ParallelElements() {
    if (leave_threads_ && pool_->started() != 0) leave_to_exit(std::move(pool_));
}

std::optional<size_t> ParallelElements::read(size_t offset, int depth, const Route& route,
                                             std::vector<Value>& items) {
    if (threads_ < 2 || offset >= file_size_ || file_size_ - offset < shape_.smallest_rest)
        return std::nullopt;
    std::optional<size_t> resume;
    size_t start = offset;
    bool after_separator = false;
    size_t stretch = std::min(shape_.first_stretch, shape_.largest_stretch);
    for (;;) {
        RoundEnd end;
        const std::optional<size_t> ended = round(start, after_separator, stretch, depth, route, items, end);
        if (end == RoundEnd::ElementTooLong && stretch < shape_.largest_stretch) {
            stretch = std::min(stretch * 2, shape_.largest_stretch);
            continue;
        }
        if (!ended) break;
        resume = start + *ended;
        if (end != RoundEnd::More) break;
        start = *resume;
        after_separator = true;
        stretch = std::min(stretch * 2, shape_.largest_stretch);
    }
    return resume;
}

std::optional<size_t> ParallelElements::round(size_t start, bool after_separator, size_t stretch_bytes,
                                              int depth, const Route& route, std::vector<Value>& items,
                                              RoundEnd& end) {
    end = RoundEnd::Done;
    const size_t total = std::min(file_size_ - start, stretch_bytes * threads_);
    const size_t count = (total + stretch_bytes - 1) / stretch_bytes;
    // One stretch is read as fast by the one reader; a stretch shorter than what is read before it
    // would have its bytes before the round's start read for it.
    if (count < 2 || stretch_bytes < kLookBehind || !buffer_.reserve(total)) return std::nullopt;
    char* data = buffer_.data();
    std::vector<Stretch> stretches(count);
    const bool file_ends = start + total == file_size_;
    pool_->run(count, [&](size_t i) {
        Stretch& s = stretches[i];
        s.begin = i * stretch_bytes;
        s.end = std::min(total, s.begin + stretch_bytes);
        char before[kLookBehind + 4];
        if (!read_exactly(fd_, data + s.begin, s.end - s.begin, start + s.begin)) return;
        if (i > 0 && !read_exactly(fd_, before, kLookBehind, start + s.begin - kLookBehind)) return;
        s.read = true;
        // The round starts at a separator or an element, neither of which is escaped or cut.
        size_t checked_begin = s.begin;
        bool cut_sequence_valid = true;
        s.escaped_first = false;
        if (i > 0) {
            s.escaped_first = json::escaped_at(before, before + kLookBehind);
            // A stretch checks its bytes up to the sequence its end cuts; the next one checks that
            // sequence, with its own first bytes.
            const size_t lead = utf8_cut(std::string_view(before, kLookBehind));
            if (lead != kLookBehind) {
                const size_t length = utf8_sequence_length(before[lead]);
                const size_t own = lead + length - kLookBehind;
                std::memcpy(before + kLookBehind, data + s.begin, own);
                cut_sequence_valid = is_valid_utf8(std::string_view(before + lead, length));
                checked_begin += own;
            }
        }
        const bool last = i + 1 == count;
        s.checked_end =
            last && file_ends ? s.end : s.begin + utf8_cut(std::string_view(data + s.begin, s.end - s.begin));
        s.valid_utf8 = cut_sequence_valid &&
                       is_valid_utf8(std::string_view(
                           data + checked_begin, s.checked_end - std::min(s.checked_end, checked_begin)));
        s.nesting = json::stretch_nesting(data + s.begin, data + s.end, s.escaped_first.value_or(false));
    });
    // A file that reads short is left to the one reader, which tells how.
    for (const Stretch& s : stretches)
        if (!s.read) return std::nullopt;

    // Only the stretches before the first that is not UTF-8 are read on: the one reader then
    // meets that failure itself.
    size_t usable = 0;
    while (usable < count && stretches[usable].valid_utf8) ++usable;
    if (usable == 0) return std::nullopt;
    bool in_string = false;
    int64_t nesting = 0;
    for (size_t i = 0; i < usable; ++i) {
        Stretch& s = stretches[i];
        s.in_string = in_string;
        s.depth = nesting;
        nesting += in_string ? s.nesting.from_inside : s.nesting.from_outside;
        in_string ^= s.nesting.flips;
    }
    const char* text_stop = data + stretches[usable - 1].checked_end;
    // Where the first element of stretch i starts: its separator, or null.
    const auto first_separator_in = [&](size_t i) -> json::Separator {
        const Stretch& s = stretches[i];
        if (!s.escaped_first || s.depth < 0) return {};
        return json::first_separator(data + s.begin, std::min<const char*>(data + s.end, text_stop),
                                     s.in_string, *s.escaped_first, s.depth);
    };
    pool_->run(usable, [&](size_t i) {
        Stretch& s = stretches[i];
        bool after = true;
        if (i == 0) {
            s.first = data;
            after = after_separator;
        } else {
            const json::Separator own = first_separator_in(i);
            if (own.at == nullptr || own.closes) return;
            s.first = own.at;
        }
        // The walk stops where the next stretch that holds a separator starts its own.
        const char* stop = nullptr;
        for (size_t next = i + 1; next < usable && stop == nullptr; ++next)
            stop = first_separator_in(next).at;
        const std::string_view text(s.first, static_cast<size_t>(text_stop - s.first));
        s.run = json::read_elements(text, after, stop, depth, route, s.items);
    });

    // The walks are taken in order as long as each starts where the one before it ended.
    const char* confirmed = data;
    for (size_t i = 0; i < usable; ++i) {
        Stretch& s = stretches[i];
        if (s.first == nullptr) continue;
        if (s.first != confirmed) break;
        items.insert(items.end(), std::make_move_iterator(s.items.begin()),
                     std::make_move_iterator(s.items.end()));
        elements_read_ += s.items.size();
        if (s.run.last_separator != nullptr) confirmed = s.run.last_separator;
        if (s.run.stopped) {
            if (*confirmed == ']') break;
            continue;
        }
        // The last walk runs into the round's end; the next round reads on from its last element.
        if (s.run.ran_out && start + total < file_size_) {
            if (confirmed != data)
                end = RoundEnd::More;
            else if (i == 0)
                end = RoundEnd::ElementTooLong;
        }
        break;
    }
    if (confirmed == data && !after_separator) return std::nullopt;
    return static_cast<size_t>(confirmed - data);
}

}  // namespace velk
