#pragma once
// Shell completion scripts generated from the argument table.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "main/arg_table.h"
#include "main/cli.h"

namespace velk {

// One command path a script completes: its words, the options and positionals offered there, and the
// command names offered as the next word.
struct CompletionPath {
    std::vector<std::string_view> words;  // starting with the program name
    const args::CommandSpec* command = nullptr;
    std::span<const args::OptionSpec> options;
    std::span<const args::PositionalSpec> positionals;
    std::vector<const args::CommandSpec*> subcommands;
};

// Every command path in script order: the root, each subcommand, then one path per command below help.
std::vector<CompletionPath> completion_paths(std::string_view bin);

// The help text a script shows for an option of a path.
std::string_view completion_option_help(const CompletionPath& path, const args::OptionSpec& option);

// The whole script for the shell, ending with a line feed.
std::string generate_completions(Shell shell, std::string_view bin);

std::string bash_completions(std::string_view bin);
std::string zsh_completions(std::string_view bin);
std::string fish_completions(std::string_view bin);
std::string powershell_completions(std::string_view bin);
std::string elvish_completions(std::string_view bin);

// The text between single quotes, a quote inside doubled (PowerShell and elvish quoting).
std::string single_quoted(std::string_view text);

// Joins the words with a separator.
std::string join_words(const std::vector<std::string_view>& words, std::string_view separator);

}  // namespace velk
