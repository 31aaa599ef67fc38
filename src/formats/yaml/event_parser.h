#pragma once
// libyaml's parser over a whole text, or one arriving through a feed, handing out its events one
// at a time.

#include <yaml.h>

#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "formats/yaml/node_events.h"
#include "text/text_feed.h"

namespace velk::yaml {

class YamlEventParser {
public:
    explicit YamlEventParser(std::string_view text);
    // libyaml takes the bytes as the feed hands them over, window after window.
    explicit YamlEventParser(TextFeed& feed);
    ~YamlEventParser();
    YamlEventParser(const YamlEventParser&) = delete;
    YamlEventParser& operator=(const YamlEventParser&) = delete;

    // The next event, valid until the next call, or null after a syntax error. libyaml running
    // out of memory is raised as std::bad_alloc, like any other failed allocation.
    const yaml_event_t* next();

    // Problem, position and context of the syntax error that stopped the parser.
    std::string error_message() const;
    // The position the message states first, when it states one as a line and column.
    std::optional<YamlMark> error_mark() const;

private:
    void release_event();
    // libyaml's read handler: copies what the feed has handed over into its buffer.
    static int read_from_feed(void* self, unsigned char* buffer, size_t size, size_t* size_read);

    yaml_parser_t parser_;
    yaml_event_t event_;
    bool has_event_ = false;
    TextFeed* feed_ = nullptr;
    const char* next_ = nullptr;  // what the feed has handed over and libyaml has not taken
    const char* end_ = nullptr;
    std::exception_ptr feed_exception_;  // thrown by the feed, rethrown by `next`
};

}  // namespace velk::yaml
