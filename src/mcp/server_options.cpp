/*
 * Parses the server's command line and writes its help text. The parser goes through the words
 * once, from left to right, and stops at the first that asks for help or version or is wrong;
 * otherwise it returns the collected options. The help text takes its option list from
 * kServerOptions, but the parser compares names written out in its own code, so a new option has
 * to be added in both places.
 */
#include "mcp/server_options.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "mcp/server.h"
#include "mcp/text_join.h"
#include "mcp/tool_list.h"
#include "velk_version.h"

namespace velk::mcp {

namespace {

std::optional<uint64_t> positive_count(std::string_view text) {
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number that fits 64 bits, so "10k", "-1", "0" and an empty text are
    // all refused.
    if (error != std::errc() || end != text.data() + text.size() || value == 0) return std::nullopt;
    return value;
}

// Splits "--name=value" into its name and value; a word without '=' has no value.
std::pair<std::string_view, std::optional<std::string_view>> split_option(std::string_view word) {
    const size_t equals = word.find('=');
    // Only the first '=' splits, so "--root=a=b" has the value "a=b". "--root=" has an empty
    // value, which is not the same as having none.
    if (!word.starts_with("--") || equals == std::string_view::npos) return {word, std::nullopt};
    return {word.substr(0, equals), word.substr(equals + 1)};
}

// Appends `words` from the current column `indent`, wrapped at spaces to lines of at most 96
// bytes, each further line indented as far.
void append_wrapped(std::string& out, std::string_view words, size_t indent) {
    constexpr size_t kWidth = 96;
    size_t column = indent;
    while (!words.empty()) {
        const size_t space = words.find(' ');
        const std::string_view word = words.substr(0, space);
        // The 1 counts the space before the word. At column 90 a word of 5 bytes ends at 96 and
        // stays, while one of 6 moves to the next line. The first word of a line is placed without
        // this test, so an overlong word sticks out instead of leaving an empty line before it.
        if (column > indent && column + 1 + word.size() > kWidth) {
            out += '\n';
            out.append(indent, ' ');
            column = indent;
        } else if (column > indent) {
            out += ' ';
            ++column;
        }
        out.append(word);
        column += word.size();
        words.remove_prefix(space == std::string_view::npos ? words.size() : space + 1);
    }
    out += '\n';
}

}  // namespace

std::string server_help_text() {
    std::string text =
        "velk-mcp: velk's field projection as a Model Context Protocol server on standard input and output\n"
        "\n"
        "Usage: velk-mcp [--root DIR]... [--max-input-bytes N]\n"
        "\n"
        "Options:\n";
    for (const auto& option : kServerOptions) {
        // Six spaces take the same room as "  -h, ", so the long names line up whether or not
        // there is a short one.
        std::string head = option.short_name != '\0'
                               ? join_text("  -", std::string(1, option.short_name), ", ")
                               : std::string(6, ' ');
        head += join_text("--", option.long_name);
        if (!option.value_name.empty()) head += join_text(" ", option.value_name);
        // Leaves at least two spaces before the help text, which starts at column 29 or later. The
        // head for "--max-input-bytes N" is 25 bytes, 27 with the gap, and is padded to 29. A
        // longer head would push only its own help text to the right, as its size is also the
        // indent for wrapping.
        head.resize(std::max<size_t>(head.size() + 2, 29), ' ');
        std::string help(option.help);
        if (option.default_count != 0)
            help += join_text(" (default: ", std::to_string(option.default_count), ")");
        text += head;
        append_wrapped(text, help, head.size());
    }
    text += "\nMessages are JSON-RPC 2.0, one per line; protocol revisions:";
    for (auto revision : kSupportedRevisions) text += join_text(" ", revision);
    text += join_text(
        ".\n"
        "Tools: project (paths, file or text, from, output, flat, allow_missing, pretty, max_bytes) and\n"
        "outline (file or text, from, max_depth, max_bytes); a result over max_bytes (default ",
        std::to_string(kDefaultMaxBytes),
        ")\n"
        "fails with its size and an outline of the selection. Resource velk://schema: the contract of\n"
        "the velk command line. The server never writes a file.\n"
        "\n"
        "An agent's configuration entry:\n"
        "  {\"command\": \"velk-mcp\", \"args\": [\"--root\", \"/path/to/documents\"]}\n");
    return text;
}

ServerOptionsOutcome parse_server_options(const std::vector<std::string_view>& words) {
    ServerOptions options;
    // Word 0 is the program's name. With no further words the defaults are returned, with an empty
    // list of roots.
    for (size_t i = 1; i < words.size(); ++i) {
        const auto [name, attached] = split_option(words[i]);
        if (name == "-h" || name == "--help") return ServerDisplay{server_help_text()};
        if (name == "-V" || name == "--version") {
            return ServerDisplay{join_text("velk-mcp ", kProgramVersion, "\n")};
        }
        if (name != "--root" && name != "--max-input-bytes") {
            return ServerUsageError{join_text("unexpected argument '", words[i], "'; see velk-mcp --help")};
        }
        std::string_view value;
        if (attached) {
            value = *attached;
        } else if (i + 1 < words.size()) {
            // The next word is taken as the value whatever it looks like, so "--root --help" names
            // a directory called "--help". Advancing i keeps it from being read again as an
            // option.
            value = words[++i];
        } else {
            return ServerUsageError{join_text("a value is required for '", name, "'")};
        }
        if (name == "--root") {
            if (value.empty()) return ServerUsageError{"'--root' needs a directory"};
            options.roots.emplace_back(value);
            continue;
        }
        const auto limit = positive_count(value);
        if (!limit) {
            return ServerUsageError{"invalid value '" + std::string(value) +
                                    "' for '--max-input-bytes': a whole number of bytes above 0"};
        }
        // A repeated limit replaces the earlier one, whereas repeated roots add up in the order
        // given.
        options.max_input_bytes = *limit;
    }
    return options;
}

}  // namespace velk::mcp
