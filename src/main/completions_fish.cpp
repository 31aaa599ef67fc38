/*
 * Writes a fish script with two helper functions followed by one complete line per option, value
 * list or subcommand. The helpers run at completion time: the first finds the subcommand already
 * typed, if there is one, and the second compares it with given names. The complete lines carry a
 * condition built on these helpers, so a candidate shows up only on its own command path.
 */
#include "main/completions.h"

namespace velk {

namespace {

using args::Action;

// A single-quoted fish string.
std::string quoted(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        // Inside fish single quotes only the backslash and the quote itself need escaping: it's
        // becomes 'it\'s'.
        if (c == '\\' || c == '\'') out += '\\';
        out += c;
    }
    out += '\'';
    return out;
}

// Values for -a: the names separated by spaces, a described one followed by a tab and its description.
std::string value_candidates(std::span<const args::PossibleValue> values) {
    std::string out = "\"";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out += ' ';
        out += values[i].name;
        // The tab is written as backslash and t, which fish expands when it evaluates the -a
        // string. A value auto described as Guess, followed by json, gives "auto\t'Guess' json".
        if (!values[i].help.empty()) out += "\\t" + quoted(values[i].help);
    }
    out += '"';
    return out;
}

// The argparse option string of one option: "o/output=", "from=", "flat".
std::string optspec(const args::OptionSpec& option, std::string_view long_name) {
    std::string out;
    // An alias is passed as long_name with the same option, so this test keeps the short letter
    // from being declared a second time: o/output= for the main name, but plain out= for an alias
    // out.
    if (option.short_name != '\0' && long_name == option.long_name) {
        out += option.short_name;
        out += '/';
    }
    out += long_name;
    if (option.action == Action::value) out += '=';
    return out;
}

}  // namespace

std::string fish_completions(std::string_view bin) {
    const auto paths = completion_paths(bin);
    // Relies on the list being non-empty and starting with the root path.
    const CompletionPath& root = paths[0];
    const std::string b(bin);
    std::string out;
    out += "# The root's options, in the form argparse takes, so that it can skip them.\n";
    out += "function __fish_" + b + "_global_optspecs\n";
    // The script receives a literal \n, so the function prints one spec per line and the command
    // substitution that calls it splits them into separate arguments.
    out += "\tstring join \\n";
    for (const auto& o : root.options) {
        out += " " + optspec(o, o.long_name);
        if (!o.alias.empty()) out += " " + optspec(o, o.alias);
    }
    out += "\nend\n\n";
    // With -s, argparse stops at the first word that is not an option, so for velk --flat schema
    // the remaining argv starts with schema. That word is printed and the status is 1. The status
    // is 0 while nothing but options has been typed.
    out += "function __fish_" + b +
           "_needs_command\n"
           "\t# Succeeds while no subcommand has been typed; otherwise prints it and fails.\n"
           "\tset -l cmd (commandline -opc)\n"
           "\tset -e cmd[1]\n"
           "\targparse -s (__fish_" +
           b +
           "_global_optspecs) -- $cmd 2>/dev/null\n"
           "\t# Options still waiting for their value leave no subcommand typed.\n"
           "\tor return 0\n"
           "\tif set -q argv[1]\n"
           "\t\techo $argv[1]\n"
           "\t\treturn 1\n"
           "\tend\n"
           "\treturn 0\n"
           "end\n\n";
    // Takes the printed word from the function above rather than its status. An empty result means
    // no subcommand yet and fails; otherwise the word must be among the names passed in.
    out += "function __fish_" + b +
           "_using_subcommand\n"
           "\tset -l cmd (__fish_" +
           b +
           "_needs_command)\n"
           "\ttest -z \"$cmd\"\n"
           "\tand return 1\n"
           "\tcontains -- $cmd[1] $argv\n"
           "end\n\n";

    for (const auto& path : paths) {
        std::string condition;
        if (path.words.size() == 1) {
            condition = "__fish_" + b + "_needs_command";
        } else {
            condition = "__fish_" + b + "_using_subcommand " + std::string(path.words[1]);
        }
        if (path.words.size() == 2 && !path.subcommands.empty()) {
            // Below help: offer command names only until one has been given.
            // The path's own word is left out: it is on the command line already.
            condition += "; and not __fish_seen_subcommand_from";
            for (const auto* sub : path.subcommands) {
                if (sub->name != path.words[1]) condition += " " + std::string(sub->name);
            }
        }
        // A three-word path needs both its words on the line: for velk help schema, the first test
        // looks for help and this one for schema.
        if (path.words.size() == 3) {
            condition += "; and __fish_seen_subcommand_from " + std::string(path.words[2]);
        }
        const std::string head = "complete -c " + b + " -n \"" + condition + "\"";
        for (const auto& o : path.options) {
            std::string line = head;
            if (o.short_name != '\0') line += std::string(" -s ") + o.short_name;
            line += " -l " + std::string(o.long_name);
            if (!o.alias.empty()) line += " -l " + std::string(o.alias);
            line += " -d " + quoted(completion_option_help(path, o));
            // Here -r makes the option demand a value and -f keeps file names out of the offered
            // values.
            if (o.action == Action::value) line += " -r -f -a " + value_candidates(o.values);
            out += line + "\n";
        }
        for (const auto& p : path.positionals) {
            // Without a fixed list there is nothing to offer, so such a positional adds neither a
            // line nor an -f of its own.
            if (p.values.empty()) continue;
            out += head + " -f -a " + value_candidates(p.values) + "\n";
        }
        for (const auto* sub : path.subcommands) {
            // At the root the first word may also be the dotpaths, so file names stay on offer there.
            out += head + (path.words.size() == 1 ? "" : " -f") + " -a \"" + std::string(sub->name) +
                   "\" -d " + quoted(sub->about) + "\n";
        }
    }
    return out;
}

}  // namespace velk
