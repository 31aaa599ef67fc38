#pragma once
// The parsed command line and the three outcomes of parsing it.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "formats/format.h"

namespace velk {

enum class Shell { bash, elvish, fish, powershell, zsh };

constexpr std::string_view shell_name(Shell shell) {
    switch (shell) {
        case Shell::bash:
            return "bash";
        case Shell::elvish:
            return "elvish";
        case Shell::fish:
            return "fish";
        case Shell::powershell:
            return "powershell";
        case Shell::zsh:
            return "zsh";
    }
    return "bash";
}

struct ProjectCommand {
    std::string paths;
    std::optional<std::string> file;
};
struct SchemaCommand {};
struct CompletionsCommand {
    Shell shell = Shell::bash;
};
using Command = std::variant<ProjectCommand, SchemaCommand, CompletionsCommand>;

// Options written after a subcommand word land here too; paths and file are the top-level form's.
struct Cli {
    std::optional<Command> command;
    std::optional<std::string> paths;
    std::optional<std::string> file;
    std::optional<InputFormat> from;
    OutputFormat output = OutputFormat::auto_;
    bool flat = false;
    bool allow_missing = false;
    bool pretty = false;
};

struct Parsed {
    Cli cli;
};
// Help or version text for standard output, still carrying its styling.
struct Display {
    std::string text;
};
// The parser's failure text, still carrying its styling.
struct Failure {
    std::string text;
};
using ParseOutcome = std::variant<Parsed, Display, Failure>;

}  // namespace velk
