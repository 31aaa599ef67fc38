#pragma once
// The argument table: every command, positional and option of the command line as constant data.
// The parser, the help texts and the completion scripts all read this one table.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "schema/contract.h"

namespace velk::args {

enum class ArgId : uint8_t {
    paths,
    file,
    from,
    output,
    flat,
    allow_missing,
    pretty,
    shell,
    command,
    help,
    version
};

enum class Action : uint8_t {
    value,    // takes one value
    flag,     // a switch
    help,     // prints help (short for -h, long for --help)
    version,  // prints the version
};

struct PossibleValue {
    std::string_view name;
    std::string_view help;  // empty when the value has no description
};

struct OptionSpec {
    ArgId id;
    Action action;
    char short_name;             // '\0' when there is none
    std::string_view long_name;  // without the leading dashes
    std::string_view alias;      // visible alias without dashes; empty when there is none
    std::string_view value_name;
    std::span<const PossibleValue> values;
    std::string_view default_value;
    std::string_view help;  // empty for the help flag, whose text depends on the command
};

struct PositionalSpec {
    ArgId id;
    std::string_view value_name;
    bool required;
    bool repeated;
    std::span<const PossibleValue> values;
    std::string_view help;
};

enum class CommandId : uint8_t { root, project, schema, completions, help };

struct CommandSpec {
    CommandId id;
    std::string_view name;  // the program name for the root
    std::string_view about;
    std::string_view long_about;  // empty when the command has none
    std::span<const PositionalSpec> positionals;
    std::span<const OptionSpec> options;  // display order, the parser's help and version flags included
    std::span<const CommandId> subcommands;
};

inline constexpr std::string_view kProgramName = "velk";

inline constexpr std::array<PossibleValue, 4> kInputFormatValues{
    {{"json", ""}, {"yaml", ""}, {"toml", ""}, {"ndjson", ""}}};
inline constexpr std::array<PossibleValue, 6> kOutputFormatValues{
    {{"auto", "JSON, or NDJSON when the input is NDJSON"},
     {"json", ""},
     {"yaml", ""},
     {"toml", ""},
     {"ndjson", ""},
     {"raw", ""}}};
inline constexpr std::array<PossibleValue, 5> kShellValues{
    {{"bash", ""}, {"elvish", ""}, {"fish", ""}, {"powershell", ""}, {"zsh", ""}}};

inline constexpr std::string_view kPathsHelp =
    "Comma-separated dotpaths, e.g. '.metadata.name,.spec.replicas'";
inline constexpr std::string_view kFileHelp = "Input file; omit to read stdin";

inline constexpr OptionSpec kFromOption{
    ArgId::from,
    Action::value,
    '\0',
    "from",
    "",
    "FROM",
    kInputFormatValues,
    "",
    "Force the input format (default: auto-detect, or from the file extension)"};
inline constexpr OptionSpec kOutputOption{ArgId::output,
                                          Action::value,
                                          'o',
                                          "output",
                                          "to",
                                          "OUTPUT",
                                          kOutputFormatValues,
                                          "auto",
                                          "Output format; auto = json, or ndjson when the input is ndjson"};
inline constexpr OptionSpec kFlatOption{
    ArgId::flat, Action::flag, '\0',
    "flat",      "",           "",
    {},          "",           "Key each selected leaf by its final name instead of preserving structure"};
inline constexpr OptionSpec kAllowMissingOption{ArgId::allow_missing,
                                                Action::flag,
                                                '\0',
                                                "allow-missing",
                                                "",
                                                "",
                                                {},
                                                "",
                                                "Skip absent paths instead of erroring"};
inline constexpr OptionSpec kPrettyOption{
    ArgId::pretty, Action::flag, '\0', "pretty", "", "", {}, "", "Pretty-print JSON output"};
inline constexpr OptionSpec kHelpOption{ArgId::help, Action::help, 'h', "help", "", "", {}, "", ""};
inline constexpr OptionSpec kVersionOption{ArgId::version, Action::version, 'V', "version", "", "", {}, "",
                                           "Print version"};

// The options that the top-level command shares with every subcommand it names.
inline constexpr std::array<OptionSpec, 5> kGlobalOptions{
    {kFromOption, kOutputOption, kFlatOption, kAllowMissingOption, kPrettyOption}};

inline constexpr std::array<OptionSpec, 7> kRootOptions{{kFromOption, kOutputOption, kFlatOption,
                                                         kAllowMissingOption, kPrettyOption, kHelpOption,
                                                         kVersionOption}};
inline constexpr std::array<OptionSpec, 6> kSubcommandOptions{
    {kFromOption, kOutputOption, kFlatOption, kAllowMissingOption, kPrettyOption, kHelpOption}};

inline constexpr std::array<PositionalSpec, 2> kRootPositionals{{
    {ArgId::paths, "PATHS", false, false, {}, kPathsHelp},
    {ArgId::file, "FILE", false, false, {}, kFileHelp},
}};
inline constexpr std::array<PositionalSpec, 2> kProjectPositionals{{
    {ArgId::paths, "PATHS", true, false, {}, kPathsHelp},
    {ArgId::file, "FILE", false, false, {}, kFileHelp},
}};
inline constexpr std::array<PositionalSpec, 1> kCompletionsPositionals{{
    {ArgId::shell, "SHELL", true, false, kShellValues, "Target shell"},
}};
inline constexpr std::array<PositionalSpec, 1> kHelpPositionals{{
    {ArgId::command, "COMMAND", false, true, {}, "Print help for the subcommand(s)"},
}};

inline constexpr std::array<CommandId, 4> kRootSubcommands{
    {CommandId::project, CommandId::schema, CommandId::completions, CommandId::help}};

inline constexpr std::string_view kRootLongAbout =
    "Select fields by dotpath and emit the smallest valid slice. Pure projection and format conversion: "
    "no computation, no mutation.\n"
    "\n"
    "Dotpaths: .key  [\"quoted.key\"]  [0]  []  (chain freely; comma-separate multiple).\n"
    "\n"
    "Run `velk schema` for the machine-readable contract (https://cmdcard.dev).";
inline constexpr std::string_view kSchemaAbout =
    "Print the machine-readable contract (https://cmdcard.dev) as JSON";
static_assert(kRootLongAbout.find(kContractStandardAddress) != std::string_view::npos);
static_assert(kSchemaAbout.find(kContractStandardAddress) != std::string_view::npos);

inline constexpr std::array<CommandSpec, 5> kCommands{{
    {CommandId::root, kProgramName, "Token-minimal field projection over JSON, YAML, TOML and NDJSON.",
     kRootLongAbout, kRootPositionals, kRootOptions, kRootSubcommands},
    {CommandId::project,
     "project",
     "Project dotpaths from a document (also the default with no subcommand)",
     "",
     kProjectPositionals,
     kSubcommandOptions,
     {}},
    {CommandId::schema, "schema", kSchemaAbout, "", {}, kSubcommandOptions, {}},
    {CommandId::completions,
     "completions",
     "Generate a shell completion script",
     "",
     kCompletionsPositionals,
     kSubcommandOptions,
     {}},
    // The parser's own help subcommand takes neither the global options nor a help flag.
    {CommandId::help,
     "help",
     "Print this message or the help of the given subcommand(s)",
     "",
     kHelpPositionals,
     {},
     {}},
}};

constexpr const CommandSpec& command_spec(CommandId id) { return kCommands[static_cast<size_t>(id)]; }

// True when the long help of the command differs from its short help: it has a long description or an
// option whose values carry descriptions.
constexpr bool has_long_help(const CommandSpec& command) {
    if (!command.long_about.empty()) return true;
    for (const auto& option : command.options) {
        for (const auto& value : option.values) {
            if (!value.help.empty()) return true;
        }
    }
    return false;
}

// The help text of an option within its command; the help flag's text depends on the command.
constexpr std::string_view option_help(const CommandSpec& command, const OptionSpec& option, bool long_help) {
    if (option.action != Action::help) return option.help;
    if (!has_long_help(command)) return "Print help";
    return long_help ? "Print help (see a summary with '-h')" : "Print help (see more with '--help')";
}

}  // namespace velk::args
