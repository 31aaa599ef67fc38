#pragma once
// The parser's failure texts: "error: ..." with its tips, the usage and the pointer to --help.

#include <string>
#include <string_view>
#include <vector>

#include "main/arg_table.h"

namespace velk {

struct FailureParts {
    std::string first_line;
    std::vector<std::string> detail_lines;  // written right below the first line, as given
    std::vector<std::string> tips;          // each written as "  tip: ..." after a blank line
};

// The whole failure text, styled; `usage_command` names the command whose usage is shown.
std::string failure_text(const FailureParts& parts, const args::CommandSpec& usage_command,
                         std::string_view bin);

// Valid UTF-8 with every invalid byte replaced by U+FFFD, for showing a word in a message.
std::string lossy_utf8(std::string_view bytes);

}  // namespace velk
