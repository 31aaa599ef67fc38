#pragma once
// libyaml's parser over a whole text, handing out its events one at a time. For a large text the
// parsing runs on a second thread, a batch of events ahead of the caller, so that parsing and
// building overlap; the events, the failure and its message are the same either way.

#include <yaml.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace velk::yaml {

// Appends " at line L column C" for a libyaml mark (zero-based line and column).
void append_mark(std::string& out, const yaml_mark_t& mark);

class YamlEventParser {
public:
    // With `run_ahead` the parsing runs on a second thread.
    YamlEventParser(std::string_view text, bool run_ahead);
    ~YamlEventParser();
    YamlEventParser(const YamlEventParser&) = delete;
    YamlEventParser& operator=(const YamlEventParser&) = delete;

    // The next event, valid until the next call, or null after a syntax error. After the stream's
    // end every event is an empty one, as libyaml gives.
    const yaml_event_t* next();

    // Problem, position and context of the syntax error that stopped the parser.
    const std::string& error_message() const { return error_message_; }

    // Whether running ahead pays for a text of this size on this machine.
    static bool worth_running_ahead(size_t text_size);

private:
    struct Batch {
        std::vector<yaml_event_t> events;
        bool failed = false;  // the parser stopped with a syntax error after these events
        std::string error_message;
        std::exception_ptr exception;
    };

    // Parses up to `limit` events into the batch; stops early at the stream's end or a failure.
    void parse_batch(Batch& batch, size_t limit);
    void parse_ahead();
    void release_current();
    bool take_next_batch();

    yaml_parser_t parser_;
    bool ahead_ = false;
    Batch current_;
    size_t position_ = 0;
    bool finished_ = false;  // no event follows the current batch
    yaml_event_t no_event_{};
    std::string error_message_;

    // Shared with the thread that runs ahead.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Batch> ready_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace velk::yaml
