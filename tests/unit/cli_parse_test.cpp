/*
 * Checks how command-line words become a parsed Cli, a text to display or a failure. Two helpers
 * carry most tests: one puts a program path in front of the words and parses them, the other also
 * unwraps the resulting Cli and records a test failure if parsing failed. The cases cover the
 * choice between subcommand and positional, the spellings of options, the value tables, help and
 * version output, and how the program's name is derived.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main/arg_table.h"
#include "main/parse_command_line.h"

namespace velk {
namespace {

// The parser expects the program's own path as the first word, as in argv, so tests can list just
// the arguments.
ParseOutcome parse(std::vector<std::string_view> words) {
    words.insert(words.begin(), "/usr/local/bin/velk");
    return parse_command_line(words);
}

Cli parsed(std::vector<std::string_view> words) {
    auto outcome = parse(std::move(words));
    // ADD_FAILURE doesn't stop the test; the default Cli returned next lets the caller's remaining
    // checks run.
    if (auto* failure = std::get_if<Failure>(&outcome)) ADD_FAILURE() << failure->text;
    if (!std::holds_alternative<Parsed>(outcome)) return {};
    return std::get<Parsed>(outcome).cli;
}

// One command line and the positionals expected from it; an empty optional means the positional
// must not have been set.
struct TopLevelCase {
    const char* name;
    std::vector<std::string_view> words;
    std::optional<std::string> paths;
    std::optional<std::string> file;
};

TEST(ParseCommandLine, DefaultSubcommandRuleAtTopLevel) {
    // A subcommand name counts as one only as the first word. After a path, an option or "--", the
    // same word "schema" is an ordinary positional: the file in the second case, the paths in the
    // third and fourth. After "--", even "--flat" and "-x" are taken as positionals.
    const std::vector<TopLevelCase> cases = {
        {"paths and file", {".a,.b", "data.json"}, ".a,.b", "data.json"},
        {"a subcommand name after the paths is the file", {".a", "schema"}, ".a", "schema"},
        {"double dash stops recognition", {"--", "schema"}, "schema", std::nullopt},
        {"an option first stops recognition", {"--pretty", "schema"}, "schema", std::nullopt},
        {"words after double dash that look like options", {"--", "--flat", "-x"}, "--flat", "-x"},
        {"a single dash is a positional", {".a", "-"}, ".a", "-"},
        {"options only", {"--pretty"}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Cli cli = parsed(c.words);
        // No case may select a subcommand, including those that contain the word "schema".
        EXPECT_FALSE(cli.command.has_value());
        EXPECT_EQ(cli.paths, c.paths);
        EXPECT_EQ(cli.file, c.file);
    }
}

TEST(ParseCommandLine, SubcommandTakesGlobalOptionsAfterIt) {
    // Options are mixed in between the positionals, with values given both as a separate word and
    // after "=", to show that neither disturbs which word is the path and which the file.
    const Cli cli = parsed({"project", ".a", "--pretty", "f.toml", "--to", "yaml", "--from=toml", "--flat"});
    ASSERT_TRUE(cli.command.has_value());
    const auto& project = std::get<ProjectCommand>(*cli.command);
    EXPECT_EQ(project.paths, ".a");
    EXPECT_EQ(project.file, "f.toml");
    // The positionals belong to the subcommand here, so the top-level field stays empty, while the
    // options still land in the shared Cli.
    EXPECT_FALSE(cli.paths.has_value());
    EXPECT_TRUE(cli.pretty);
    EXPECT_TRUE(cli.flat);
    EXPECT_FALSE(cli.allow_missing);
    EXPECT_EQ(cli.output, OutputFormat::yaml);
    EXPECT_EQ(cli.from, InputFormat::toml);

    // The switch stands between the subcommand and its argument and must not be taken for the
    // shell name.
    const Cli completions = parsed({"completions", "--allow-missing", "powershell"});
    EXPECT_EQ(std::get<CompletionsCommand>(*completions.command).shell, Shell::powershell);
    EXPECT_TRUE(completions.allow_missing);
    EXPECT_TRUE(std::holds_alternative<SchemaCommand>(*parsed({"schema", "--pretty"}).command));
}

TEST(ParseCommandLine, OutputSpellingsAgree) {
    // Long and short forms, the "--to" alias, and values that are separate, attached or after "="
    // must all agree. In "-o=yaml" the "=" is a separator and not part of the value.
    const std::vector<std::vector<std::string_view>> spellings = {
        {"--output", "yaml", ".a"}, {"--output=yaml", ".a"}, {"--to", "yaml", ".a"}, {"--to=yaml", ".a"},
        {"-oyaml", ".a"},           {"-o", "yaml", ".a"},    {"-o=yaml", ".a"},      {".a", "-o", "yaml"},
    };
    for (const auto& words : spellings) {
        SCOPED_TRACE(std::string(words[0]));
        EXPECT_EQ(parsed(words).output, OutputFormat::yaml);
    }
    // Without the options, output falls back to auto_, while the input format stays unset rather
    // than getting a default value.
    EXPECT_EQ(parsed({".a"}).output, OutputFormat::auto_);
    EXPECT_FALSE(parsed({".a"}).from.has_value());
}

TEST(ParseCommandLine, EveryListedValueMapsToItsEnumerator) {
    // Looping over the parser's own tables brings new values under test without an edit here. Each
    // name is parsed to an enumerator and turned back into a name, so a value mapped to the wrong
    // enumerator shows up as a different name.
    for (const auto& v : args::kOutputFormatValues) {
        const std::string word = "--output=" + std::string(v.name);
        EXPECT_EQ(output_format_name(parsed({word, ".a"}).output), v.name);
    }
    for (const auto& v : args::kInputFormatValues) {
        const std::string word = "--from=" + std::string(v.name);
        EXPECT_EQ(format_name(*parsed({word, ".a"}).from), v.name);
    }
    // The shells are listed by hand and compared with the enumerator itself, not through a name.
    const std::vector<std::pair<std::string_view, Shell>> shells = {{"bash", Shell::bash},
                                                                    {"elvish", Shell::elvish},
                                                                    {"fish", Shell::fish},
                                                                    {"powershell", Shell::powershell},
                                                                    {"zsh", Shell::zsh}};
    for (const auto& [name, shell] : shells) {
        EXPECT_EQ(std::get<CompletionsCommand>(*parsed({"completions", name}).command).shell, shell);
    }
}

TEST(ParseCommandLine, HelpAndVersionAreDisplayed) {
    struct Case {
        std::vector<std::string_view> words;
        std::string_view starts_with;
    };
    // Only the start of each text is compared, so the rest can change freely. "-h" gives a
    // different text from "--help", while the word "help" matches the long one. In "-Vh" the
    // version flag comes first in the cluster and wins.
    const std::vector<Case> cases = {
        {{"-h"}, "Token-minimal field projection"},
        {{"--help"}, "Select fields by dotpath"},
        {{"help"}, "Select fields by dotpath"},
        {{"-V"}, "velk 0.1.2\n"},
        {{"--pretty", "-Vh"}, "velk 0.1.2\n"},
        {{"help", "schema"}, "Print the machine-readable contract"},
        {{"completions", "-h"}, "Generate a shell completion script"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.words[0]));
        auto outcome = parse(c.words);
        ASSERT_TRUE(std::holds_alternative<Display>(outcome));
        EXPECT_TRUE(std::get<Display>(outcome).text.starts_with(c.starts_with))
            << std::get<Display>(outcome).text;
    }
}

// Both routes to the long help must give exactly the same text.
TEST(ParseCommandLine, HelpProjectEqualsProjectLongHelp) {
    auto via_help = parse({"help", "project"});
    auto via_flag = parse({"project", "--help"});
    ASSERT_TRUE(std::holds_alternative<Display>(via_help));
    ASSERT_TRUE(std::holds_alternative<Display>(via_flag));
    EXPECT_EQ(std::get<Display>(via_help).text, std::get<Display>(via_flag).text);
}

TEST(ParseCommandLine, UsageLinesShowTheInvokedName) {
    // The parser is called directly because the helper would put its own fixed program path in
    // front.
    std::vector<std::string_view> words = {"./bin/vk", "--bogus"};
    auto outcome = parse_command_line(words);
    ASSERT_TRUE(std::holds_alternative<Failure>(outcome));
    // The escape sequence after the name resets the terminal style, so the search has to include
    // it between "vk" and the placeholders.
    EXPECT_NE(std::get<Failure>(outcome).text.find("vk\x1b[0m [OPTIONS] [PATHS] [FILE]"), std::string::npos);

    // The name is the last component of the path, with trailing slashes and "." components
    // ignored: "/opt/vk/./" gives "vk". Where that leaves no usable name, as for "/", ".", "..",
    // an empty string or bytes that aren't valid UTF-8, "velk" is used instead.
    EXPECT_EQ(program_name("/usr/bin/velk"), "velk");
    EXPECT_EQ(program_name("vk"), "vk");
    EXPECT_EQ(program_name("/opt/v\xff"), "velk");
    EXPECT_EQ(program_name("/opt/vk/"), "vk");
    EXPECT_EQ(program_name("/opt/vk/./"), "vk");
    EXPECT_EQ(program_name("/opt/.."), "velk");
    EXPECT_EQ(program_name("/"), "velk");
    EXPECT_EQ(program_name("."), "velk");
    EXPECT_EQ(program_name(""), "velk");
}

TEST(ParseCommandLine, FirstFailureWins) {
    // The repeated switch comes before the unknown option, so it is the one reported.
    auto outcome = parse({"--flat", "--flat", "--bogus"});
    ASSERT_TRUE(std::holds_alternative<Failure>(outcome));
    // Looking for the repeated-switch message shows that parsing reports problems in word order,
    // not by kind.
    EXPECT_NE(std::get<Failure>(outcome).text.find("'--flat' cannot be used multiple times"),
              std::string::npos);
}

}  // namespace
}  // namespace velk
