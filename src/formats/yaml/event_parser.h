#pragma once
// libyaml's parser over a whole text, handing out its events one at a time.

#include <yaml.h>

#include <optional>
#include <string>
#include <string_view>

#include "formats/yaml/node_events.h"

namespace velk::yaml {

class YamlEventParser {
public:
    explicit YamlEventParser(std::string_view text);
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

    yaml_parser_t parser_;
    yaml_event_t event_;
    bool has_event_ = false;
};

}  // namespace velk::yaml
