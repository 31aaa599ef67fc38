/*
 * Runs libyaml's parser over a whole string or over a feed's windows and hands out one event at a
 * time. With a feed, libyaml asks for bytes through a callback, which moves to the next window
 * once the current one is used up. An exception in that callback is stored and rethrown after
 * libyaml has returned, so that it does not unwind through C code. An event stays valid until the
 * next pull or the parser's destruction.
 */
#include "formats/yaml/event_parser.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "text/position.h"

namespace velk::yaml {

namespace {

// Appends " at line L column C" for a libyaml mark (zero-based line and column).
void append_mark(std::string& out, const yaml_mark_t& mark) {
    append_line_column(out, mark.line + 1, mark.column + 1);
}

std::string describe_failure(const yaml_parser_t& parser) {
    std::string message = parser.problem ? parser.problem : "unknown error";
    const yaml_mark_t& problem = parser.problem_mark;
    // A mark of 0, 0 can't be told from an unset one, so a problem at the very first character is
    // also given by its index.
    if (problem.line != 0 || problem.column != 0) {
        append_mark(message, problem);
    } else {
        // Reader errors (bad characters) carry a byte offset instead of a mark.
        size_t index = parser.error == YAML_READER_ERROR ? parser.problem_offset : problem.index;
        message += " at position " + std::to_string(index);
    }
    if (parser.context) {
        message += ", ";
        message += parser.context;
        const yaml_mark_t& context = parser.context_mark;
        // The context's place is left out when it would repeat the problem's.
        if ((context.line != 0 || context.column != 0) &&
            (context.line != problem.line || context.column != problem.column)) {
            append_mark(message, context);
        }
    }
    return message;
}

}  // namespace

YamlEventParser::YamlEventParser(std::string_view text) {
    if (!yaml_parser_initialize(&parser_)) throw std::bad_alloc();
    // libyaml insists on a non-null input pointer, also for an empty text.
    const char* data = text.data() != nullptr ? text.data() : "";
    // libyaml keeps the pointer without copying the text, so the bytes must outlive the parsing.
    yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(data), text.size());
}

YamlEventParser::YamlEventParser(TextFeed& feed) : feed_(&feed) {
    if (!yaml_parser_initialize(&parser_)) throw std::bad_alloc();
    // libyaml holds `this` from here on, so the object must stay at its address.
    yaml_parser_set_input(&parser_, &YamlEventParser::read_from_feed, this);
}

int YamlEventParser::read_from_feed(void* self, unsigned char* buffer, size_t size, size_t* size_read) {
    auto& parser = *static_cast<YamlEventParser*>(self);
    try {
        if (parser.next_ == parser.end_ && parser.feed_ != nullptr) {
            const TextFeed::Next next = parser.feed_->wait_next(parser.end_);
            parser.next_ = next.begin;
            parser.end_ = next.end;
            // An empty window means the end; dropping the feed keeps later reads from waiting on
            // it again.
            if (next.begin == next.end) parser.feed_ = nullptr;
        }
    } catch (...) {
        // libyaml reports a failed read; the parser's caller gets the exception instead.
        parser.feed_exception_ = std::current_exception();
        return 0;
    }
    // A window larger than libyaml's buffer goes out in pieces: 100 bytes into a buffer of 40 give
    // 40, 40 and 20.
    const size_t count = std::min(size, static_cast<size_t>(parser.end_ - parser.next_));
    if (count != 0) std::memcpy(buffer, parser.next_, count);
    parser.next_ += count;
    *size_read = count;
    // Success with a count of zero is how libyaml learns of the end of input.
    return 1;
}

YamlEventParser::~YamlEventParser() {
    release_event();
    yaml_parser_delete(&parser_);
}

void YamlEventParser::release_event() {
    if (has_event_) yaml_event_delete(&event_);
    has_event_ = false;
}

const yaml_event_t* YamlEventParser::next() {
    release_event();
    if (!yaml_parser_parse(&parser_, &event_)) {
        // Tested first, because libyaml itself knows only that a read failed and would report a
        // reader error.
        if (feed_exception_) std::rethrow_exception(feed_exception_);
        if (parser_.error == YAML_MEMORY_ERROR) throw std::bad_alloc();
        return nullptr;
    }
    has_event_ = true;
    return &event_;
}

std::string YamlEventParser::error_message() const { return describe_failure(parser_); }

std::optional<YamlMark> YamlEventParser::error_mark() const {
    const yaml_mark_t& problem = parser_.problem_mark;
    if (problem.line == 0 && problem.column == 0) return std::nullopt;
    return YamlMark{problem.line, problem.column};
}

}  // namespace velk::yaml
