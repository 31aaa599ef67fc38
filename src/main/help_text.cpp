/*
 * Lays out help, usage and version texts from the argument table. Each command, positional or
 * option becomes an Entry with a styled label and a separately counted width, and append_section
 * turns a list of entries into a titled block in a short or a long layout. The small label
 * functions are shared with the parser's failure messages, so a change to them shows in both
 * places.
 */
#include "main/help_text.h"

#include <algorithm>
#include <vector>

#include "main/styling.h"

namespace velk {

namespace {

using args::Action;
using args::CommandSpec;
using args::OptionSpec;
using args::PositionalSpec;
using args::PossibleValue;

constexpr size_t kEntryIndent = 2;
constexpr size_t kLongHelpIndent = 10;  // where long help text starts, below the entry's name
constexpr size_t kColumnGap = 2;

// One entry's name column, styled, with its width in columns.
struct Label {
    std::string styled;
    // Counted from the plain names, because the size of the styled text would include whatever the
    // styling adds and break the alignment.
    size_t width = 0;
};

void append_spaces(std::string& out, size_t count) { out.append(count, ' '); }

void append_heading(std::string& out, std::string_view heading) {
    append_styled(out, kStyleHeading, heading);
}

// One value with help text is enough to have the whole list written out line by line in long help.
bool lists_values_in_long_form(std::span<const PossibleValue> values) {
    return std::any_of(values.begin(), values.end(), [](const PossibleValue& v) { return !v.help.empty(); });
}

Label option_entry_label(const OptionSpec& option) {
    Label label;
    if (option.short_name != '\0') {
        const char short_form[3] = {'-', option.short_name, '\0'};
        append_styled(label.styled, kStyleLiteral, short_form);
        label.styled += ", ";
    } else {
        // As wide as a short form with its comma and space, so long names line up whether or not
        // an option has a short one.
        label.styled += "    ";
    }
    append_styled(label.styled, kStyleLiteral, std::string("--").append(option.long_name));
    // Four columns for the short form or its blanks, two for the dashes. "--output <OUTPUT>" comes
    // to 4 + 2 + 6, plus 6 + 3 for the value name with its space and angle brackets: 21.
    label.width = 4 + 2 + option.long_name.size();
    if (option.action == Action::value) {
        label.styled += " <";
        label.styled += option.value_name;
        label.styled += '>';
        label.width += option.value_name.size() + 3;
    }
    return label;
}

Label positional_entry_label(const PositionalSpec& positional) {
    Label label;
    label.styled = positional_label(positional);
    // The label carries no styling, so its size serves as its width; this holds for ASCII value
    // names.
    label.width = label.styled.size();
    return label;
}

// The bracketed suffixes after an entry's help: default, aliases and, unless listed in long form, values.
std::vector<std::string> suffixes(std::string_view default_value, std::string_view alias,
                                  std::span<const PossibleValue> values, bool long_help) {
    std::vector<std::string> out;
    if (!default_value.empty()) out.push_back(std::string("[default: ").append(default_value).append("]"));
    if (!alias.empty()) out.push_back(std::string("[aliases: --").append(alias).append("]"));
    if (!values.empty() && !(long_help && lists_values_in_long_form(values))) {
        out.push_back(possible_values_list(values));
    }
    return out;
}

struct Entry {
    Label label;
    // A view, not a copy: the text has to outlive the writing of the section.
    std::string_view help;
    std::vector<std::string> suffixes;
    std::span<const PossibleValue> long_values;  // listed under "Possible values:" in long help
};

// Writes one titled block, opened by a blank line, or nothing when there are no entries, so
// callers need not test for that. The short layout puts each entry on one line with its help in a
// common column; the long layout puts the help below the name, with a blank line between entries.
void append_section(std::string& out, std::string_view heading, const std::vector<Entry>& entries,
                    bool long_help) {
    if (entries.empty()) return;
    out += '\n';
    append_heading(out, heading);
    out += '\n';
    size_t longest = 0;
    for (const auto& e : entries) longest = std::max(longest, e.label.width);
    bool first = true;
    for (const auto& e : entries) {
        if (long_help && !first) out += '\n';
        first = false;
        append_spaces(out, kEntryIndent);
        out += e.label.styled;
        if (!long_help) {
            // Pads to the longest label plus the gap. With widths 21 and 10 the padding is 2 and
            // 13, so both help texts start after 25 columns, the indent included.
            append_spaces(out, longest - e.label.width + kColumnGap);
            out += e.help;
            for (const auto& s : e.suffixes) {
                out += ' ';
                out += s;
            }
            out += '\n';
            continue;
        }
        out += '\n';
        append_spaces(out, kLongHelpIndent);
        out += e.help;
        if (!e.suffixes.empty()) {
            // Ends the help line; each suffix then opens with its own line feed, which leaves one
            // blank line before the first and none between them.
            out += '\n';
            for (const auto& s : e.suffixes) {
                out += '\n';
                append_spaces(out, kLongHelpIndent);
                out += s;
            }
        }
        if (!e.long_values.empty()) {
            out += "\n\n";
            append_spaces(out, kLongHelpIndent);
            out += "Possible values:";
            for (const auto& v : e.long_values) {
                out += '\n';
                append_spaces(out, kLongHelpIndent);
                out += "- ";
                append_styled(out, kStyleLiteral, v.name);
                if (!v.help.empty()) {
                    out += ": ";
                    out += v.help;
                }
            }
        }
        out += '\n';
    }
}

// Help and version do not count, so a command that has nothing else shows no "[OPTIONS]" in its
// usage.
bool shows_options_tag(const CommandSpec& command) {
    return std::any_of(command.options.begin(), command.options.end(), [](const OptionSpec& o) {
        return o.action != Action::help && o.action != Action::version;
    });
}

}  // namespace

std::string option_label(const OptionSpec& option) {
    std::string out = "--";
    out += option.long_name;
    if (option.action == Action::value) {
        out += " <";
        out += option.value_name;
        out += '>';
    }
    return out;
}

std::string positional_label(const PositionalSpec& positional) {
    std::string out;
    // Angle brackets mark a required word, square brackets an optional one.
    out += positional.required ? '<' : '[';
    out += positional.value_name;
    out += positional.required ? '>' : ']';
    if (positional.repeated) out += "...";
    return out;
}

std::string possible_values_list(std::span<const PossibleValue> values) {
    std::string out = "[possible values: ";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out += ", ";
        out += values[i].name;
    }
    out += ']';
    return out;
}

// The result has no final line feed: help_text adds one, while failure_text continues with its
// pointer to --help. The seven blanks that open the second line match the width of the "Usage: "
// both callers write first.
std::string usage_lines(const CommandSpec& command, std::string_view bin) {
    std::string out;
    std::string name(bin);
    if (command.id != args::CommandId::root) name.append(" ").append(command.name);
    append_styled(out, kStyleLiteral, name);
    if (shows_options_tag(command)) out += " [OPTIONS]";
    for (const auto& p : command.positionals) {
        out += ' ';
        out += positional_label(p);
    }
    if (!command.subcommands.empty()) {
        out += "\n       ";  // under the first line, past "Usage: "
        append_styled(out, kStyleLiteral, name);
        out += " <COMMAND>";
    }
    return out;
}

std::string help_text(const CommandSpec& command, bool long_help, std::string_view bin) {
    // A command whose long help would repeat the short one shows the short layout for both.
    long_help = long_help && args::has_long_help(command);
    std::string out;
    // Long help falls back on the short description when the command has no long one.
    out += long_help && !command.long_about.empty() ? command.long_about : command.about;
    out += "\n\n";
    append_heading(out, "Usage:");
    out += ' ';
    out += usage_lines(command, bin);
    out += '\n';

    std::vector<Entry> commands;
    for (auto id : command.subcommands) {
        const auto& sub = args::command_spec(id);
        Label label;
        append_styled(label.styled, kStyleLiteral, sub.name);
        label.width = sub.name.size();
        commands.push_back({std::move(label), sub.about, {}, {}});
    }
    // Subcommands keep the one-line layout even in long help.
    append_section(out, "Commands:", commands, false);

    std::vector<Entry> positionals;
    for (const auto& p : command.positionals) {
        positionals.push_back({positional_entry_label(p), p.help, suffixes("", "", p.values, long_help), {}});
    }
    append_section(out, "Arguments:", positionals, long_help);

    std::vector<Entry> options;
    for (const auto& o : command.options) {
        Entry e{option_entry_label(o),
                args::option_help(command, o, long_help),
                suffixes(o.default_value, o.alias, o.values, long_help),
                {}};
        // The same condition makes suffixes leave out the bracketed list, so an option's values
        // appear once. The two tests must change together.
        if (long_help && lists_values_in_long_form(o.values)) e.long_values = o.values;
        options.push_back(std::move(e));
    }
    append_section(out, "Options:", options, long_help);
    return out;
}

std::string version_text() {
    std::string out(args::kProgramName);
    out += ' ';
    out += kProgramVersion;
    out += '\n';
    return out;
}

}  // namespace velk
