/*
 * Flattens the command table into the list of paths that a completion script covers, and hands the
 * chosen shell to its generator. Each path borrows from the constant table and from the program
 * name passed in, so the characters behind `bin` must outlive the list. The other functions are
 * small text helpers for building scripts.
 */
#include "main/completions.h"

namespace velk {

using args::CommandId;
using args::CommandSpec;

std::vector<CompletionPath> completion_paths(std::string_view bin) {
    const CommandSpec& root = args::command_spec(CommandId::root);
    std::vector<const CommandSpec*> root_subcommands;
    for (auto id : root.subcommands) root_subcommands.push_back(&args::command_spec(id));

    std::vector<CompletionPath> paths;
    // The root goes first; bash_completions relies on that when it takes `paths.front()`.
    paths.push_back({{bin}, &root, root.options, root.positionals, root_subcommands});
    for (const CommandSpec* sub : root_subcommands) {
        CompletionPath path{{bin, sub->name}, sub, sub->options, sub->positionals, {}};
        // The help command's argument names commands, so the command names are what it offers.
        if (sub->id == CommandId::help) {
            path.positionals = {};
            path.subcommands = root_subcommands;
        }
        paths.push_back(std::move(path));
    }
    // Gives `velk help project` a path of its own, one that offers nothing: options, positionals
    // and subcommands are empty. With four subcommands the list holds 1 + 4 + 4 = 9 paths.
    const CommandSpec& help = args::command_spec(CommandId::help);
    for (const CommandSpec* sub : root_subcommands) {
        paths.push_back({{bin, help.name, sub->name}, sub, {}, {}, {}});
    }
    return paths;
}

std::string_view completion_option_help(const CompletionPath& path, const args::OptionSpec& option) {
    return args::option_help(*path.command, option, false);
}

std::string single_quoted(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        // Doubling turns it's into 'it''s'.
        if (c == '\'') out += '\'';
        out += c;
    }
    out += '\'';
    return out;
}

std::string join_words(const std::vector<std::string_view>& words, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i > 0) out += separator;
        out += words[i];
    }
    return out;
}

std::string generate_completions(Shell shell, std::string_view bin) {
    switch (shell) {
        case Shell::bash:
            return bash_completions(bin);
        case Shell::elvish:
            return elvish_completions(bin);
        case Shell::fish:
            return fish_completions(bin);
        case Shell::powershell:
            return powershell_completions(bin);
        case Shell::zsh:
            return zsh_completions(bin);
    }
    return {};
}

}  // namespace velk
