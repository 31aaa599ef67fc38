#include "formats/yaml/event_parser.h"

#include <cstdlib>
#include <new>

#include "text/position.h"

namespace velk::yaml {

namespace {

// Events per hand-over, and hand-overs the parser may be ahead of the caller: enough to keep
// both threads busy, little enough to keep the events in memory small.
constexpr size_t kBatchEvents = 2048;
constexpr size_t kMaxBatchesAhead = 8;

std::string describe_failure(const yaml_parser_t& parser) {
    std::string message = parser.problem ? parser.problem : "unknown error";
    const yaml_mark_t& problem = parser.problem_mark;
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
        if ((context.line != 0 || context.column != 0) &&
            (context.line != problem.line || context.column != problem.column)) {
            append_mark(message, context);
        }
    }
    return message;
}

}  // namespace

void append_mark(std::string& out, const yaml_mark_t& mark) {
    append_line_column(out, mark.line + 1, mark.column + 1);
}

bool YamlEventParser::worth_running_ahead(size_t text_size) {
    // Below a megabyte the second thread costs more than it saves.
    return text_size >= (size_t{1} << 20) && std::thread::hardware_concurrency() >= 2;
}

YamlEventParser::YamlEventParser(std::string_view text, bool run_ahead) {
    if (!yaml_parser_initialize(&parser_)) throw std::bad_alloc();
    // libyaml insists on a non-null input pointer, also for an empty text.
    const char* data = text.data() != nullptr ? text.data() : "";
    yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(data), text.size());
    if (run_ahead) {
        ahead_ = true;
        thread_ = std::thread([this] { parse_ahead(); });
    }
}

YamlEventParser::~YamlEventParser() {
    if (ahead_) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
        for (Batch& batch : ready_) {
            for (yaml_event_t& event : batch.events) yaml_event_delete(&event);
        }
    }
    release_current();
    yaml_parser_delete(&parser_);
}

void YamlEventParser::parse_batch(Batch& batch, size_t limit) {
    batch.events.reserve(limit);
    while (batch.events.size() < limit) {
        yaml_event_t event;
        if (!yaml_parser_parse(&parser_, &event)) {
            // Running out of memory is a failed allocation like any other, not a syntax error.
            if (parser_.error == YAML_MEMORY_ERROR) throw std::bad_alloc();
            batch.failed = true;
            batch.error_message = describe_failure(parser_);
            return;
        }
        batch.events.push_back(event);
        if (event.type == YAML_STREAM_END_EVENT) return;
    }
}

void YamlEventParser::parse_ahead() {
    for (;;) {
        Batch batch;
        try {
            parse_batch(batch, kBatchEvents);
        } catch (...) {
            batch.exception = std::current_exception();
        }
        const bool last = batch.failed || batch.exception ||
                          (!batch.events.empty() && batch.events.back().type == YAML_STREAM_END_EVENT);
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return stop_ || ready_.size() < kMaxBatchesAhead; });
        if (stop_) {
            for (yaml_event_t& event : batch.events) yaml_event_delete(&event);
            return;
        }
        ready_.push_back(std::move(batch));
        lock.unlock();
        changed_.notify_all();
        if (last) return;
    }
}

void YamlEventParser::release_current() {
    for (yaml_event_t& event : current_.events) yaml_event_delete(&event);
    current_.events.clear();
    position_ = 0;
}

bool YamlEventParser::take_next_batch() {
    release_current();
    if (finished_) return false;
    if (ahead_) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return !ready_.empty(); });
        current_ = std::move(ready_.front());
        ready_.pop_front();
        lock.unlock();
        changed_.notify_all();
        if (current_.exception) std::rethrow_exception(current_.exception);
    } else {
        current_.failed = false;
        // One event at a time: a caller that stops early parses nothing beyond what it asked for.
        parse_batch(current_, 1);
    }
    const bool at_end = !current_.events.empty() && current_.events.back().type == YAML_STREAM_END_EVENT;
    if (current_.failed) {
        error_message_ = std::move(current_.error_message);
        finished_ = true;
    } else if (at_end) {
        finished_ = true;
    }
    return !current_.events.empty();
}

const yaml_event_t* YamlEventParser::next() {
    if (position_ < current_.events.size()) return &current_.events[position_++];
    if (!take_next_batch()) return error_message_.empty() ? &no_event_ : nullptr;
    return &current_.events[position_++];
}

}  // namespace velk::yaml
