/*
 * Builds the bash completion script as one string. Each command path gets a flat name, and the
 * script uses these names as states: a first case walks the words before the cursor to find the
 * command being typed, and a second case on that state offers words or option values. Both cases
 * take their names from bash_path_name, so a change to that spelling must reach both of them
 * together.
 */
#include <algorithm>

#include "main/completions.h"
#include "main/help_text.h"

namespace velk {

namespace {

using args::Action;

// A name unique to the path: its words joined by "__", each hyphen doubled into "__".
std::string bash_path_name(const CompletionPath& path) {
    // The words velk, help and schema give velk__help__schema. The separator goes in front of each
    // word but the first, so a one-word path has no prefix.
    std::string out;
    for (size_t i = 0; i < path.words.size(); ++i) {
        if (i > 0) out += "__";
        for (char c : path.words[i]) {
            if (c == '-') {
                out += "__";
            } else {
                out += c;
            }
        }
    }
    return out;
}

// Names are separated by spaces because compgen -W splits its list on them; an empty span gives an
// empty string.
std::string value_words(std::span<const args::PossibleValue> values) {
    std::string out;
    for (const auto& v : values) {
        if (!out.empty()) out += ' ';
        out += v.name;
    }
    return out;
}

// Short options, long options with their aliases, positional placeholders (or their values), command names.
std::string offered_words(const CompletionPath& path) {
    std::vector<std::string> words;
    for (const auto& o : path.options) {
        if (o.short_name != '\0') words.push_back(std::string("-") + o.short_name);
    }
    for (const auto& o : path.options) {
        words.push_back("--" + std::string(o.long_name));
        if (!o.alias.empty()) words.push_back("--" + std::string(o.alias));
    }
    for (const auto& p : path.positionals) {
        if (!p.values.empty()) {
            // One entry may hold several names, such as "json yaml". The join below also uses
            // single spaces, so the shell still sees separate words.
            words.push_back(value_words(p.values));
        } else {
            words.push_back(positional_label(p));
        }
    }
    for (const auto* sub : path.subcommands) words.emplace_back(sub->name);
    std::string out;
    for (const auto& w : words) {
        if (!out.empty()) out += ' ';
        out += w;
    }
    return out;
}

// Writes one arm of the case on ${prev}, reached when the word before the cursor is this option.
// Without a value list COMPREPLY stays empty, and the "-o default" used at registration lets bash
// fall back to file names. The return keeps the later opts line from overwriting the result.
void append_value_arm(std::string& out, std::string_view spelling, const args::OptionSpec& option) {
    out += "                ";
    out += spelling;
    out += ")\n";
    if (option.values.empty()) {
        out += "                    COMPREPLY=()\n";
    } else {
        out += "                    COMPREPLY=( $(compgen -W \"" + value_words(option.values) +
               "\" -- \"${cur}\") )\n";
    }
    out += "                    return 0\n                    ;;\n";
}

}  // namespace

std::string bash_completions(std::string_view bin) {
    const auto paths = completion_paths(bin);
    const std::string root_name = bash_path_name(paths.front());
    std::string out;
    out += "_" + root_name + "() {\n";
    // Bash passes the command name as $1, the current word as $2 and the previous word as $3.
    // Since cmd starts empty, the ",$1" arm matches only until the root state is set.
    out +=
        "    local i cur prev opts cmd\n"
        "    COMPREPLY=()\n"
        "    if [[ \"${BASH_VERSINFO[0]}\" -ge 4 ]]; then\n"
        "        cur=\"$2\"\n"
        "    else\n"
        "        cur=\"${COMP_WORDS[COMP_CWORD]}\"\n"
        "    fi\n"
        "    prev=\"$3\"\n"
        "    cmd=\"\"\n"
        "    opts=\"\"\n"
        "\n"
        "    for i in \"${COMP_WORDS[@]:0:COMP_CWORD}\"\n"
        "    do\n"
        "        case \"${cmd},${i}\" in\n"
        "            \",$1\")\n"
        "                cmd=\"" +
        root_name +
        "\"\n"
        "                ;;\n";
    // One arm per parent and subcommand pair.
    for (const auto& parent : paths) {
        const std::string parent_name = bash_path_name(parent);
        for (const auto& child : paths) {
            // The length test must come before std::equal, which reads as many words from the
            // child as the parent has. The pair velk and velk schema yields the arm "velk,schema",
            // which sets cmd to velk__schema.
            if (child.words.size() != parent.words.size() + 1) continue;
            if (!std::equal(parent.words.begin(), parent.words.end(), child.words.begin())) continue;
            out += "            " + parent_name + "," + std::string(child.words.back()) + ")\n";
            out += "                cmd=\"" + bash_path_name(child) + "\"\n";
            out += "                ;;\n";
        }
    }
    // Words that match no pair, such as options, leave cmd unchanged, so the command found so far
    // survives them.
    out +=
        "            *)\n"
        "                ;;\n"
        "        esac\n"
        "    done\n"
        "\n"
        "    case \"${cmd}\" in\n";
    for (const auto& path : paths) {
        out += "        " + bash_path_name(path) + ")\n";
        out += "            opts=\"" + offered_words(path) + "\"\n";
        // The word count is also the index of the first word after the path: for the root it is 1,
        // the word right after the program name. There the full list is offered before ${prev} is
        // looked at.
        out += "            if [[ ${cur} == -* || ${COMP_CWORD} -eq " + std::to_string(path.words.size()) +
               " ]] ; then\n"
               "                COMPREPLY=( $(compgen -W \"${opts}\" -- \"${cur}\") )\n"
               "                return 0\n"
               "            fi\n"
               "            case \"${prev}\" in\n";
        for (const auto& o : path.options) {
            // Other options take no value, so the word after them is completed like any other.
            if (o.action != Action::value) continue;
            append_value_arm(out, "--" + std::string(o.long_name), o);
            if (!o.alias.empty()) append_value_arm(out, "--" + std::string(o.alias), o);
            if (o.short_name != '\0') append_value_arm(out, std::string("-") + o.short_name, o);
        }
        // Value arms have already returned, so only an unlisted previous word gets to the last
        // compgen, which offers opts again.
        out +=
            "                *)\n"
            "                    COMPREPLY=()\n"
            "                    ;;\n"
            "            esac\n"
            "            COMPREPLY=( $(compgen -W \"${opts}\" -- \"${cur}\") )\n"
            "            return 0\n"
            "            ;;\n";
    }
    // The nosort option needs bash 4.4, hence the two registrations, which differ in that option
    // alone.
    out +=
        "    esac\n"
        "}\n"
        "\n"
        "if [[ \"${BASH_VERSINFO[0]}\" -eq 4 && \"${BASH_VERSINFO[1]}\" -ge 4 || \"${BASH_VERSINFO[0]}\" -gt "
        "4 ]]; then\n";
    out +=
        "    complete -F _" + root_name + " -o nosort -o bashdefault -o default " + std::string(bin) + "\n";
    out += "else\n";
    out += "    complete -F _" + root_name + " -o bashdefault -o default " + std::string(bin) + "\n";
    out += "fi\n";
    return out;
}

}  // namespace velk
