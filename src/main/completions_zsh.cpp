/*
 * Builds the zsh completion script as one string made mostly of _arguments calls. The main
 * function completes the first word, then hands the rest to a state whose case on $line[1] picks
 * the subcommand; help repeats the same scheme one level down. Command names come from separate
 * helper functions written after the main one, and their names must match the references placed in
 * the _arguments entries. Text from the argument table is escaped before it goes into a quoted
 * entry.
 */
#include <algorithm>

#include "main/completions.h"
#include "text/ascii.h"

namespace velk {

namespace {

using args::Action;

// Help text inside a single-quoted _arguments entry.
std::string escape_help(std::string_view text) {
    // A single quote cannot be escaped inside single quotes, so it closes the string, adds an
    // escaped quote and reopens it. Brackets and colons delimit the parts of an _arguments entry
    // and need a backslash: "a:b" becomes "a\:b".
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\'':
                out += "'\\''";
                break;
            case '[':
            case ']':
            case ':':
            case '$':
            case '`':
                out += '\\';
                out += c;
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Escapes spaces and parentheses too, since value names stand in a space-separated list inside
// parentheses, where a bare one would split or end the list.
std::string escape_value(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '\'' || c == '[' || c == ']' || c == ':' || c == '$' || c == '`' || c == '(' ||
            c == ')' || c == ' ') {
            out += '\\';
        }
        out += c;
    }
    return out;
}

// "(json yaml)" or, when a value has a description, "((auto\:"description" json yaml))".
std::string value_list(std::span<const args::PossibleValue> values) {
    // One described value is enough to switch the whole list to double parentheses, the form in
    // which zsh reads descriptions. Values without help stay bare names in it.
    const bool described = std::any_of(values.begin(), values.end(),
                                       [](const args::PossibleValue& v) { return !v.help.empty(); });
    std::string out = described ? "((" : "(";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out += ' ';
        out += escape_value(values[i].name);
        if (!values[i].help.empty()) out += "\\:\"" + escape_help(values[i].help) + "\"";
    }
    out += described ? "))" : ")";
    return out;
}

// Turns command words into part of a shell function name: velk and help become velk__help.
std::string function_base(const std::vector<std::string_view>& words) {
    std::string out;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i > 0) out += "__";
        for (char c : words[i]) {
            if (c == '-') {
                out += "__";
            } else {
                out += c;
            }
        }
    }
    return out;
}

void append_option_specs(std::string& out, const CompletionPath& path) {
    for (const auto& o : path.options) {
        const std::string help = escape_help(completion_option_help(path, o));
        if (o.action == Action::value) {
            // The tail begins inside the open bracket and closes it after the help, so the short,
            // long and alias spellings share it. The "+" after a short name lets the value follow
            // in the same word or the next; "=" does so for a long name, with an equals sign when
            // joined.
            const std::string tail =
                help + "]:" + std::string(o.value_name) + ":" + value_list(o.values) + "' \\\n";
            if (o.short_name != '\0') out += std::string("'-") + o.short_name + "+[" + tail;
            out += "'--" + std::string(o.long_name) + "=[" + tail;
            if (!o.alias.empty()) out += "'--" + std::string(o.alias) + "=[" + tail;
        } else {
            if (o.short_name != '\0') out += std::string("'-") + o.short_name + "[" + help + "]' \\\n";
            out += "'--" + std::string(o.long_name) + "[" + help + "]' \\\n";
        }
    }
}

// A required argument gets one colon and an optional one two, while a leading "*" marks one that
// repeats. The completer is used only if the argument has no value list of its own.
std::string positional_spec(const args::PositionalSpec& p, std::string_view completer) {
    std::string out = "'";
    if (p.repeated) out += "*";
    out += p.required ? ":" : "::";
    out += ascii_lowered(p.value_name) + " -- " + escape_help(p.help) + ":";
    out += p.values.empty() ? std::string(completer) : value_list(p.values);
    out += "' \\\n";
    return out;
}

// Each line of the call ends in a backslash, so entries can be appended freely until the close
// adds "&& ret=0". Open and close must stay paired, or the following script text would become part
// of the call.
void append_arguments_open(std::string& out) { out += "_arguments \"${_arguments_options[@]}\" : \\\n"; }
void append_arguments_close(std::string& out) { out += "&& ret=0\n"; }

// The _arguments call of a path without subcommands.
void append_leaf(std::string& out, const CompletionPath& path) {
    append_arguments_open(out);
    append_option_specs(out, path);
    for (const auto& p : path.positionals) out += positional_spec(p, "_default");
    append_arguments_close(out);
}

void append_commands_function(std::string& out, const std::vector<std::string_view>& words,
                              const std::vector<const args::CommandSpec*>& subcommands) {
    // For the root words this gives _velk_commands, and for velk help it gives
    // _velk__help_commands. The main function refers to both names, so the suffix must change in
    // both places.
    std::string name = "_";
    name += function_base(words);
    name += "_commands";
    // The $+functions test defines the helper only if no function of that name exists, so a user's
    // own definition is kept.
    out += "(( $+functions[" + name + "] )) ||\n" + name + "() {\n";
    out += "    local commands; commands=(\n";
    for (const auto* sub : subcommands) {
        out += '\'';
        out += escape_value(sub->name);
        // This unescaped colon separates name from description for _describe; colons within either
        // text are escaped.
        out += ':';
        out += escape_help(sub->about);
        out += "' \\\n";
    }
    out += "    )\n";
    out += "    _describe -t commands '" + join_words(words, " ") + " commands' commands \"$@\"\n";
    out += "}\n";
}

}  // namespace

std::string zsh_completions(std::string_view bin) {
    const auto paths = completion_paths(bin);
    // The code relies on the root being the first path and having at least one positional, whose
    // entry is built below.
    const CompletionPath& root = paths[0];
    std::string fn = "_";
    fn += function_base(root.words);
    std::string out;
    out += "#compdef " + std::string(bin) + "\n\nautoload -U is-at-least\n\n";
    out += fn + "() {\n";
    out +=
        "    typeset -A opt_args\n"
        "    typeset -a _arguments_options\n"
        "    local ret=1\n"
        "\n"
        "    if is-at-least 5.2; then\n"
        "        _arguments_options=(-s -S -C)\n"
        "    else\n"
        "        _arguments_options=(-s -C)\n"
        "    fi\n"
        "\n"
        "    local context curcontext=\"$curcontext\" state line\n";
    // The first word is a subcommand name or the dotpaths; what follows depends on which.
    append_arguments_open(out);
    append_option_specs(out, root);
    out += positional_spec(root.positionals[0], fn + "_commands");
    // The remaining words go to a state named after the program, and the case label below must
    // match it. The three colons narrow words and CURRENT to those remaining words.
    out += "\"*::: :->" + std::string(bin) + "\" \\\n";
    append_arguments_close(out);
    out += "\n    case $state in\n    (" + std::string(bin) + ")\n";
    // The narrowed words lack the command, so it is put back in front and CURRENT moves by one to
    // stay on the same word. The nested _arguments calls then see the command in its usual place.
    out +=
        "        words=($line[1] \"${words[@]}\")\n"
        "        (( CURRENT += 1 ))\n"
        "        curcontext=\"${curcontext%:*:*}:" +
        std::string(bin) +
        "-command-$line[1]:\"\n"
        "        case $line[1] in\n";
    // Stays null if no two-word path is the help command; then no arm takes the help branch and
    // its helper function is skipped. The pointers refer into paths, which must outlive them
    // unchanged.
    const CompletionPath* help_path = nullptr;
    std::vector<const CompletionPath*> below_help;
    for (const auto& path : paths) {
        if (path.words.size() == 2 && path.command->id == args::CommandId::help) help_path = &path;
        if (path.words.size() == 3) below_help.push_back(&path);
    }
    for (const auto& path : paths) {
        // Only direct subcommands get an arm here: the root is handled above, and three-word paths
        // belong inside the help arm.
        if (path.words.size() != 2) continue;
        out += "            (" + std::string(path.words[1]) + ")\n";
        if (&path == help_path) {
            append_arguments_open(out);
            out += "\":: :" + fn + "__help_commands\" \\\n";
            out += "\"*::: :->help\" \\\n";
            append_arguments_close(out);
            out += "\n    case $state in\n    (help)\n";
            out +=
                "        words=($line[1] \"${words[@]}\")\n"
                "        (( CURRENT += 1 ))\n"
                "        curcontext=\"${curcontext%:*:*}:" +
                std::string(bin) +
                "-help-command-$line[1]:\"\n"
                "        case $line[1] in\n";
            for (const auto* sub : below_help) {
                out += "            (" + std::string(sub->words[2]) + ")\n";
                // Nothing is added between open and close, so a command named after help offers no
                // further arguments.
                append_arguments_open(out);
                append_arguments_close(out);
                out += ";;\n";
            }
            out += "        esac\n    ;;\n    esac\n";
        } else {
            append_leaf(out, path);
        }
        out += ";;\n";
    }
    // Not a subcommand: the first word was the dotpaths, the next one is the input file.
    out += "            (*)\n";
    // This catch-all arm has to come last, because a shell case takes the first pattern that
    // matches.
    append_arguments_open(out);
    append_option_specs(out, root);
    // Starts at 1 because positional 0 was already consumed as $line[1]; with a single positional
    // no entry is written.
    for (size_t i = 1; i < root.positionals.size(); ++i)
        out += positional_spec(root.positionals[i], "_files");
    append_arguments_close(out);
    out += ";;\n";
    out += "        esac\n    ;;\n    esac\n}\n\n";

    append_commands_function(out, root.words, root.subcommands);
    if (help_path != nullptr) append_commands_function(out, help_path->words, help_path->subcommands);

    // When zsh autoloads the script, its body runs as the completion function itself, so it must
    // call the newly defined function to answer the first request. When sourced, it registers the
    // function with compdef instead.
    out += "\nif [ \"$funcstack[1]\" = \"" + fn + "\" ]; then\n";
    out += "    " + fn + " \"$@\"\n";
    out += "else\n";
    out += "    compdef " + fn + " " + std::string(bin) + "\n";
    out += "fi\n";
    return out;
}

}  // namespace velk
