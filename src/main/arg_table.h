#pragma once
// The argument table: every command, positional and option of the command line as constant data.
// The parser, the help texts, the completion scripts and the contract all read this one table.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "main/cli.h"
#include "main/contract.h"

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

// The argument descriptions below are written with designated initializers: an entry names the fields it
// sets, and those it leaves out are empty (no short name, no value list, no store function).
struct OptionSpec {
    ArgId id;
    Action action;
    char short_name = '\0';        // '\0' when there is none
    std::string_view long_name{};  // without the leading dashes
    std::string_view alias{};      // visible alias without dashes; empty when there is none
    std::string_view value_name{};
    std::span<const PossibleValue> values{};
    std::string_view default_value{};
    std::string_view help{};                // empty for the help flag, whose text depends on the command
    std::string_view contract_help{};       // the description in the contract; empty for help and version
    bool Cli::*flag = nullptr;              // switches: the field the switch turns on
    void (*store)(Cli&, size_t) = nullptr;  // valued options: stores the index of the value given
};

// The positional words of the command being parsed, before they make up its command.
struct PositionalWords {
    std::optional<std::string> paths;
    std::optional<std::string> file;
    std::optional<Shell> shell;
};

struct PositionalSpec {
    ArgId id;
    std::string_view value_name;
    bool required = false;
    bool repeated = false;
    std::span<const PossibleValue> values{};
    std::string_view help{};
    std::string_view contract_type{};  // the argument's type in the contract
    std::string_view contract_help{};
    // Stores the word, or the index of the listed value it names; null for the help command's names.
    void (*store)(PositionalWords&, std::string_view word, size_t value_index) = nullptr;
};

enum class CommandId : uint8_t { root, project, schema, completions, help };

struct CommandSpec {
    CommandId id;
    std::string_view name;  // the program name for the root
    std::string_view about;
    std::string_view long_about{};  // empty when the command has none
    std::span<const PositionalSpec> positionals{};
    std::span<const OptionSpec> options{};  // display order, the parser's help and version flags included
    std::span<const CommandId> subcommands{};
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
// The contract has always listed the shells in this order; its bytes stay as they are.
inline constexpr std::array<std::string_view, 5> kShellContractOrder{"bash", "zsh", "fish", "powershell",
                                                                     "elvish"};

// Whether `values` names the enumerators of an enum in their order (`name_of` gives an enumerator's name).
template <class Enum, size_t N, class NameOf>
constexpr bool values_follow_enum(const std::array<PossibleValue, N>& values, NameOf name_of) {
    for (size_t i = 0; i < N; ++i) {
        if (values[i].name != name_of(static_cast<Enum>(i))) return false;
    }
    return true;
}
static_assert(values_follow_enum<InputFormat>(kInputFormatValues, format_name));
static_assert(values_follow_enum<OutputFormat>(kOutputFormatValues, output_format_name));
static_assert(values_follow_enum<Shell>(kShellValues, shell_name));

constexpr bool is_permutation_of_names(std::span<const std::string_view> names,
                                       std::span<const PossibleValue> values) {
    if (names.size() != values.size()) return false;
    for (const auto& value : values) {
        size_t seen = 0;
        for (auto name : names) seen += name == value.name ? 1u : 0u;
        if (seen != 1) return false;
    }
    return true;
}
static_assert(is_permutation_of_names(kShellContractOrder, kShellValues));

inline constexpr std::string_view kPathsHelp =
    "Comma-separated dotpaths, e.g. '.metadata.name,.spec.replicas'";
inline constexpr std::string_view kFileHelp = "Input file; omit to read stdin";
inline constexpr std::string_view kPathsContractHelp =
    "Comma-separated dotpaths, e.g. '.metadata.name,.spec.replicas'. "
    "Grammar: .key, [\"quoted.key\"], [0], [], . (root).";
inline constexpr std::string_view kFileContractHelp = "Input file; omit to read stdin.";

inline void store_paths(PositionalWords& words, std::string_view word, size_t) {
    words.paths = std::string(word);
}
inline void store_file(PositionalWords& words, std::string_view word, size_t) {
    words.file = std::string(word);
}
inline void store_shell(PositionalWords& words, std::string_view, size_t index) {
    words.shell = static_cast<Shell>(index);
}
inline void store_from(Cli& cli, size_t index) { cli.from = static_cast<InputFormat>(index); }
inline void store_output(Cli& cli, size_t index) { cli.output = static_cast<OutputFormat>(index); }

inline constexpr OptionSpec kFromOption{
    .id = ArgId::from,
    .action = Action::value,
    .long_name = "from",
    .value_name = "FROM",
    .values = kInputFormatValues,
    .help = "Force the input format (default: auto-detect, or from the file extension)",
    .contract_help = "Force the input format (default: auto-detect, or from the file extension).",
    .store = store_from,
};
inline constexpr OptionSpec kOutputOption{
    .id = ArgId::output,
    .action = Action::value,
    .short_name = 'o',
    .long_name = "output",
    .alias = "to",
    .value_name = "OUTPUT",
    .values = kOutputFormatValues,
    .default_value = "auto",
    .help = "Output format; auto = json, or ndjson when the input is ndjson",
    .contract_help = "Output format. auto = JSON, or NDJSON when the input is NDJSON. Alias: --to / -o.",
    .store = store_output,
};
inline constexpr OptionSpec kFlatOption{
    .id = ArgId::flat,
    .action = Action::flag,
    .long_name = "flat",
    .help = "Key each selected leaf by its final name instead of preserving structure",
    .contract_help = "Key each selected leaf by its final name instead of preserving structure.",
    .flag = &Cli::flat,
};
inline constexpr OptionSpec kAllowMissingOption{
    .id = ArgId::allow_missing,
    .action = Action::flag,
    .long_name = "allow-missing",
    .help = "Skip absent paths instead of erroring",
    .contract_help = "Skip absent paths instead of erroring.",
    .flag = &Cli::allow_missing,
};
inline constexpr OptionSpec kPrettyOption{
    .id = ArgId::pretty,
    .action = Action::flag,
    .long_name = "pretty",
    .help = "Pretty-print JSON output",
    .contract_help = "Pretty-print JSON output.",
    .flag = &Cli::pretty,
};
inline constexpr OptionSpec kHelpOption{
    .id = ArgId::help, .action = Action::help, .short_name = 'h', .long_name = "help"};
inline constexpr OptionSpec kVersionOption{
    .id = ArgId::version,
    .action = Action::version,
    .short_name = 'V',
    .long_name = "version",
    .help = "Print version",
};

// The options that the top-level command shares with every subcommand it names.
inline constexpr std::array<OptionSpec, 5> kGlobalOptions{
    {kFromOption, kOutputOption, kFlatOption, kAllowMissingOption, kPrettyOption}};

// The contract has always listed --output before --from; its bytes stay as they are.
inline constexpr std::array<ArgId, 5> kGlobalContractOrder{
    {ArgId::output, ArgId::from, ArgId::flat, ArgId::allow_missing, ArgId::pretty}};

constexpr bool is_permutation_of_options(std::span<const ArgId> ids, std::span<const OptionSpec> options) {
    if (ids.size() != options.size()) return false;
    for (const auto& option : options) {
        size_t seen = 0;
        for (auto id : ids) seen += id == option.id ? 1 : 0;
        if (seen != 1) return false;
    }
    return true;
}
static_assert(is_permutation_of_options(kGlobalContractOrder, kGlobalOptions));

inline constexpr std::array<OptionSpec, 7> kRootOptions{{kFromOption, kOutputOption, kFlatOption,
                                                         kAllowMissingOption, kPrettyOption, kHelpOption,
                                                         kVersionOption}};
inline constexpr std::array<OptionSpec, 6> kSubcommandOptions{
    {kFromOption, kOutputOption, kFlatOption, kAllowMissingOption, kPrettyOption, kHelpOption}};

inline constexpr PositionalSpec kPathsPositional{
    .id = ArgId::paths,
    .value_name = "PATHS",
    .help = kPathsHelp,
    .contract_type = "string",
    .contract_help = kPathsContractHelp,
    .store = store_paths,
};
inline constexpr PositionalSpec kFilePositional{
    .id = ArgId::file,
    .value_name = "FILE",
    .help = kFileHelp,
    .contract_type = "path",
    .contract_help = kFileContractHelp,
    .store = store_file,
};
inline constexpr std::array<PositionalSpec, 2> kRootPositionals{{kPathsPositional, kFilePositional}};
// The project command requires the paths the top-level command may leave out.
inline constexpr std::array<PositionalSpec, 2> kProjectPositionals{{
    {
        .id = ArgId::paths,
        .value_name = "PATHS",
        .required = true,
        .help = kPathsHelp,
        .contract_type = "string",
        .contract_help = kPathsContractHelp,
        .store = store_paths,
    },
    kFilePositional,
}};
inline constexpr std::array<PositionalSpec, 1> kCompletionsPositionals{{
    {
        .id = ArgId::shell,
        .value_name = "SHELL",
        .required = true,
        .values = kShellValues,
        .help = "Target shell",
        .contract_type = "string",
        .contract_help = "Target shell.",
        .store = store_shell,
    },
}};
inline constexpr std::array<PositionalSpec, 1> kHelpPositionals{{
    {
        .id = ArgId::command,
        .value_name = "COMMAND",
        .repeated = true,
        .help = "Print help for the subcommand(s)",
    },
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
    {
        .id = CommandId::root,
        .name = kProgramName,
        .about = "Token-minimal field projection over JSON, YAML, TOML and NDJSON.",
        .long_about = kRootLongAbout,
        .positionals = kRootPositionals,
        .options = kRootOptions,
        .subcommands = kRootSubcommands,
    },
    {
        .id = CommandId::project,
        .name = "project",
        .about = "Project dotpaths from a document (also the default with no subcommand)",
        .positionals = kProjectPositionals,
        .options = kSubcommandOptions,
    },
    {
        .id = CommandId::schema,
        .name = "schema",
        .about = kSchemaAbout,
        .options = kSubcommandOptions,
    },
    {
        .id = CommandId::completions,
        .name = "completions",
        .about = "Generate a shell completion script",
        .positionals = kCompletionsPositionals,
        .options = kSubcommandOptions,
    },
    // The parser's own help subcommand takes neither the global options nor a help flag.
    {
        .id = CommandId::help,
        .name = "help",
        .about = "Print this message or the help of the given subcommand(s)",
        .positionals = kHelpPositionals,
    },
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
