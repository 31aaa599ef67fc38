/*
 * Turns the process's words into parsed settings, a text to display or a failure. The parser walks
 * the words once from left to right, and a handler that returns an outcome ends the walk, so the
 * first bad word is the one reported. It starts with the root command and may switch to a
 * subcommand, after which words are looked up in that command's part of the argument table. Option
 * values go straight into the settings, while positional words are held back until the end, when
 * missing ones can be reported together.
 */
#include "main/parse_command_line.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "main/failure_text.h"
#include "main/help_text.h"
#include "main/jaro.h"
#include "text/utf8.h"

namespace velk {

namespace {

using args::Action;
using args::ArgId;
using args::CommandId;
using args::CommandSpec;
using args::OptionSpec;
using args::PositionalSpec;
using args::PossibleValue;

// Suggestions are offered above this Jaro similarity.
constexpr double kSimilarityThreshold = 0.7;

// The most similar candidate above the threshold; the first one wins a tie.
std::optional<std::string_view> most_similar(std::string_view word,
                                             const std::vector<std::string_view>& candidates) {
    std::optional<std::string_view> best;
    // Starting from the threshold lets one comparison act as cut-off and running maximum. A score
    // of exactly 0.7 gives no suggestion.
    double best_score = kSimilarityThreshold;
    for (auto candidate : candidates) {
        const double score = jaro_similarity(word, candidate);
        if (score > best_score) {
            best_score = score;
            best = candidate;
        }
    }
    return best;
}

// The index of the listed value named `text`; the caller has checked that one is.
size_t value_index(std::span<const PossibleValue> values, std::string_view text) {
    // An empty list gives 0, which positional relies on for slots that take free text.
    size_t i = 0;
    while (i < values.size() && values[i].name != text) ++i;
    return i;
}

// Holds the state of one parse. The result is moved out at the end and nothing is reset, so a
// Parser serves for a single run.
class Parser {
public:
    explicit Parser(std::span<const std::string_view> words)
        : words_(words), bin_(program_name(words.empty() ? std::string_view() : words[0])) {}

    ParseOutcome run() {
        // Word 0 is the program's own name. The index moves on before the word is handled, so an
        // option that needs a value finds it at next_.
        for (next_ = 1; next_ < words_.size();) {
            const std::string_view word = words_[next_++];
            std::optional<ParseOutcome> stop;
            // Only the first "--" is a separator; after it every word is positional, a further
            // "--" included. A lone "-" is positional too, as it is too short to be an option.
            if (!dashdash_ && word == "--") {
                dashdash_ = true;
            } else if (!dashdash_ && word.starts_with("--")) {
                stop = long_option(word);
            } else if (!dashdash_ && word.size() > 1 && word[0] == '-') {
                stop = short_options(word);
            } else {
                stop = positional(word);
            }
            if (stop) return std::move(*stop);
        }
        return finish();
    }

private:
    ParseOutcome fail(FailureParts parts) const { return fail_with_usage(std::move(parts), *command_); }
    // Takes the command apart from command_ because the help command reports errors with the usage
    // of the command it was asked about.
    ParseOutcome fail_with_usage(FailureParts parts, const CommandSpec& usage_command) const {
        return Failure{failure_text(parts, usage_command, bin_)};
    }

    const OptionSpec* find_long(std::string_view name) const {
        for (const auto& o : command_->options) {
            // The test for an empty alias matters for a word like "--=x", whose name is empty and
            // would otherwise match an option without an alias.
            if (o.long_name == name || (!o.alias.empty() && o.alias == name)) return &o;
        }
        return nullptr;
    }

    const OptionSpec* find_short(char c) const {
        for (const auto& o : command_->options) {
            // NUL means the option has no short form and must not match a NUL character.
            if (o.short_name != '\0' && o.short_name == c) return &o;
        }
        return nullptr;
    }

    // The message shows the whole word, but the suggestion compares only the name: "--flta=x" is
    // quoted in full while "flta" is matched. Short options pass no name and get no suggestion.
    ParseOutcome unknown_option(std::string_view shown_word,
                                std::optional<std::string_view> long_name) const {
        FailureParts parts;
        const std::string word = lossy_utf8(shown_word);
        parts.first_line = "unexpected argument '" + word + "' found";
        if (long_name) {
            std::vector<std::string_view> names;
            for (const auto& o : command_->options) {
                names.push_back(o.long_name);
                if (!o.alias.empty()) names.push_back(o.alias);
            }
            const std::string name = lossy_utf8(*long_name);
            if (auto similar = most_similar(name, names)) {
                parts.tips.push_back("a similar argument exists: '--" + std::string(*similar) + "'");
            }
        }
        // The "--" tip is given only when the command has positionals that could take the word.
        if (!command_->positionals.empty()) {
            parts.tips.push_back("to pass '" + word + "' as a value, use '-- " + word + "'");
        }
        return fail(std::move(parts));
    }

    // Anything recorded at root level rules out a subcommand later, since positional tests this
    // flag before it compares names.
    void mark_given() {
        if (command_->id == CommandId::root) root_arg_given_ = true;
    }

    // Records one occurrence; a second one of the same argument is a failure.
    std::optional<ParseOutcome> note_occurrence(const OptionSpec& option) {
        if (std::find(given_.begin(), given_.end(), option.id) != given_.end()) {
            return fail(
                {"the argument '" + option_label(option) + "' cannot be used multiple times", {}, {}});
        }
        given_.push_back(option.id);
        mark_given();
        return std::nullopt;
    }

    // Returns an outcome for help and version, which ends the parse at once: later words are not
    // looked at and missing positionals are not reported. A flag returns nothing unless it is
    // repeated.
    std::optional<ParseOutcome> flag_or_display(const OptionSpec& option, bool long_form) {
        switch (option.action) {
            case Action::help:
                return Display{help_text(*command_, long_form, bin_)};
            case Action::version:
                return Display{version_text()};
            case Action::flag:
                if (auto failure = note_occurrence(option)) return failure;
                cli_.*option.flag = true;
                return std::nullopt;
            // Both callers send value options to set_value, so this case is here only to complete
            // the switch.
            case Action::value:
                break;
        }
        return std::nullopt;
    }

    // The next word as the value of an option, unless it is missing or looks like another option.
    std::optional<std::string_view> take_next_value() {
        if (next_ >= words_.size()) return std::nullopt;
        const std::string_view candidate = words_[next_];
        // A lone "-" is accepted as a value, while "--" and anything longer that starts with a
        // dash is left for the main loop. Such a value can still be given attached, as in
        // "--name=-x".
        if (candidate.size() > 1 && candidate[0] == '-') return std::nullopt;
        ++next_;
        return candidate;
    }

    std::optional<ParseOutcome> set_value(const OptionSpec& option, std::optional<std::string_view> value) {
        // Repetition is checked first, so a second occurrence without a value is reported as a
        // repeat. A missing value is no value at all; an attached empty one counts as supplied and
        // goes on to the list check.
        if (auto failure = note_occurrence(option)) return failure;
        if (!value) {
            FailureParts parts{
                "a value is required for '" + option_label(option) + "' but none was supplied", {}, {}};
            if (!option.values.empty())
                parts.detail_lines.push_back("  " + possible_values_list(option.values));
            return fail(std::move(parts));
        }
        if (auto failure = check_listed_value(*value, option.values, option_label(option))) return failure;
        // The check above has found the value in the list, so the index is in range.
        option.store(cli_, value_index(option.values, *value));
        return std::nullopt;
    }

    // Returns nothing when the value is listed. An empty list rejects every value, so a slot for
    // free text must not be sent here.
    std::optional<ParseOutcome> check_listed_value(std::string_view value,
                                                   std::span<const PossibleValue> values,
                                                   const std::string& label) const {
        if (std::any_of(values.begin(), values.end(),
                        [&](const PossibleValue& v) { return v.name == value; })) {
            return std::nullopt;
        }
        // Made valid before use, because the similarity search decodes it as UTF-8 and the message
        // prints it.
        const std::string shown = lossy_utf8(value);
        FailureParts parts{
            "invalid value '" + shown + "' for '" + label + "'", {"  " + possible_values_list(values)}, {}};
        std::vector<std::string_view> names;
        for (const auto& v : values) names.push_back(v.name);
        if (auto similar = most_similar(shown, names)) {
            parts.tips.push_back("a similar value exists: '" + std::string(*similar) + "'");
        }
        return fail(std::move(parts));
    }

    std::optional<ParseOutcome> long_option(std::string_view word) {
        const std::string_view body = word.substr(2);
        const size_t equals = body.find('=');
        // Without "=" the position is npos and substr takes the whole body. Only the first "="
        // splits, so "--name=a=b" has the value "a=b".
        const std::string_view name = body.substr(0, equals);
        const std::optional<std::string_view> attached =
            equals == std::string_view::npos ? std::nullopt : std::optional(body.substr(equals + 1));
        const OptionSpec* option = find_long(name);
        if (option == nullptr) return unknown_option(word, name);
        if (option->action != Action::value) {
            if (attached) {
                return fail({"unexpected value '" + lossy_utf8(*attached) + "' for '" +
                                 option_label(*option) + "' found; no more were expected",
                             {},
                             {}});
            }
            return flag_or_display(*option, true);
        }
        // The next word is consumed only when nothing is attached; "--name=" has an attached empty
        // value and leaves the next word alone.
        return set_value(*option, attached ? attached : take_next_value());
    }

    // Handles a cluster letter by letter: "-ab" acts on a, then on b. A letter that takes a value
    // ends the cluster, because the rest of the word becomes its value.
    std::optional<ParseOutcome> short_options(std::string_view word) {
        size_t pos = 1;
        while (pos < word.size()) {
            const char c = word[pos];
            const OptionSpec* option = find_short(c);
            if (option == nullptr) {
                // Name the whole character, even when it spans several bytes.
                size_t end = pos + 1;
                while (end < word.size() && (static_cast<unsigned char>(word[end]) & 0xC0) == 0x80) ++end;
                return unknown_option(std::string("-").append(word.substr(pos, end - pos)), std::nullopt);
            }
            ++pos;
            if (option->action == Action::value) {
                std::string_view rest = word.substr(pos);
                if (rest.starts_with('=')) rest.remove_prefix(1);
                // For a value option x, "-xjson" and "-x=json" both give "json". The position is
                // tested rather than the stripped rest, so "-x=" supplies an empty value and only
                // a bare "-x" takes the next word.
                return set_value(*option, pos < word.size() ? std::optional(rest) : take_next_value());
            }
            if (auto stop = flag_or_display(*option, false)) return stop;
        }
        return std::nullopt;
    }

    // Tries a word as a subcommand, then as a name for the help command, then as the next
    // positional slot. Each slot takes one word, in table order.
    std::optional<ParseOutcome> positional(std::string_view word) {
        // A subcommand's name counts as one only before any root argument and before "--";
        // afterwards the same word is plain text. given_ is therefore still empty when the command
        // switches.
        if (command_->id == CommandId::root && !dashdash_ && !root_arg_given_) {
            for (auto id : command_->subcommands) {
                if (args::command_spec(id).name == word) {
                    command_ = &args::command_spec(id);
                    return std::nullopt;
                }
            }
        }
        if (command_->id == CommandId::help) {
            if (!is_valid_utf8(word)) return invalid_utf8();
            // Names are only collected here; they are resolved once all words have been read.
            help_names_.emplace_back(word);
            return std::nullopt;
        }
        if (positional_index_ >= command_->positionals.size()) {
            if (command_->id == CommandId::root) return subcommand_conflict(word);
            return fail({"unexpected argument '" + lossy_utf8(word) + "' found", {}, {}});
        }
        const PositionalSpec& slot = command_->positionals[positional_index_++];
        // A listed value needs no UTF-8 test of its own, since it has to equal a name in the
        // table.
        if (!slot.values.empty()) {
            if (auto failure = check_listed_value(word, slot.values, positional_label(slot))) return failure;
        } else if (!is_valid_utf8(word)) {
            return invalid_utf8();
        }
        mark_given();
        given_.push_back(slot.id);
        // A slot without listed values gets index 0 along with the word.
        slot.store(given_words_, word, value_index(slot.values, word));
        return std::nullopt;
    }

    ParseOutcome invalid_utf8() const {
        return fail({"invalid UTF-8 was detected in one or more arguments", {}, {}});
    }

    // A third positional word at top level: paths and file are taken, and it is no subcommand either.
    ParseOutcome subcommand_conflict(std::string_view word) const {
        FailureParts parts{"the subcommand '" + lossy_utf8(word) + "' cannot be used with:", {}, {}};
        // Labels come out in the order the arguments were given. None appears twice, as a repeated
        // option has already failed and each slot is filled once.
        for (ArgId id : given_) {
            for (const auto& o : command_->options) {
                if (o.id == id) parts.detail_lines.push_back("  " + option_label(o));
            }
            for (const auto& p : command_->positionals) {
                if (p.id == id) parts.detail_lines.push_back("  " + positional_label(p));
            }
        }
        return fail(std::move(parts));
    }

    // Each name is looked up among the subcommands of the one before it, starting at the root, so
    // no names at all give the root's help. An unknown name fails with the usage of the last
    // command that was found. The help is the long form.
    ParseOutcome help_for_named_command() const {
        const CommandSpec* target = &args::command_spec(CommandId::root);
        for (const auto& name : help_names_) {
            const CommandSpec* found = nullptr;
            for (auto id : target->subcommands) {
                if (args::command_spec(id).name == name) found = &args::command_spec(id);
            }
            if (found == nullptr)
                return fail_with_usage({"unrecognized subcommand '" + name + "'", {}, {}}, *target);
            target = found;
        }
        return Display{help_text(*target, true, bin_)};
    }

    // Runs once the words are used up. It checks that required positionals are there, then moves
    // the collected words into the result.
    ParseOutcome finish() {
        if (command_->id == CommandId::help) return help_for_named_command();
        FailureParts missing{"the following required arguments were not provided:", {}, {}};
        // Slots fill in order, so those from this index on are the empty ones, and all required
        // ones among them go into a single failure.
        for (size_t i = positional_index_; i < command_->positionals.size(); ++i) {
            const auto& p = command_->positionals[i];
            if (p.required) missing.detail_lines.push_back("  " + positional_label(p));
        }
        if (!missing.detail_lines.empty()) return fail(std::move(missing));

        switch (command_->id) {
            case CommandId::root:
                cli_.paths = std::move(given_words_.paths);
                cli_.file = std::move(given_words_.file);
                break;
            case CommandId::project:
                // Paths, and the shell below, are dereferenced without a test. This depends on the
                // argument table marking both as required, so that the check above has already
                // failed when one is missing.
                cli_.command = ProjectCommand{std::move(*given_words_.paths), std::move(given_words_.file)};
                break;
            case CommandId::schema:
                cli_.command = SchemaCommand{};
                break;
            case CommandId::completions:
                cli_.command = CompletionsCommand{*given_words_.shell};
                break;
            // The help command returned at the top; the case only completes the switch.
            case CommandId::help:
                break;
        }
        return Parsed{std::move(cli_)};
    }

    // Views of the caller's words, which must stay alive until the parse is done.
    std::span<const std::string_view> words_;
    size_t next_ = 1;
    std::string bin_;
    // Changes at most once, from the root to a subcommand, because names are matched only while it
    // is the root.
    const CommandSpec* command_ = &args::command_spec(CommandId::root);
    Cli cli_;
    std::vector<ArgId> given_;  // arguments given so far, in order
    // The next slot to fill in the current command; it stays 0 until a positional is taken, so a
    // subcommand starts with its first slot.
    size_t positional_index_ = 0;
    bool dashdash_ = false;
    bool root_arg_given_ = false;
    args::PositionalWords given_words_;
    std::vector<std::string> help_names_;
};

}  // namespace

// The last component of the path, as shown in usage lines. The built-in name is used when none can
// be shown: for an empty path, "/", ".", ".." or a name that is not valid UTF-8.
std::string program_name(std::string_view invocation_path) {
    // Trailing separators and "." components name no file of their own: "bin/vk/" and "bin/vk/." are vk.
    std::string_view path = invocation_path;
    // Removing one kind of ending can expose the other, hence the loop: "bin/vk/./" loses its
    // slash, then "/.", and leaves "bin/vk".
    for (;;) {
        while (!path.empty() && path.back() == '/') path.remove_suffix(1);
        if (!path.ends_with("/.")) break;
        path.remove_suffix(2);
    }
    const size_t slash = path.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (last.empty() || last == "." || last == ".." || !is_valid_utf8(last)) {
        return std::string(args::kProgramName);
    }
    return std::string(last);
}

ParseOutcome parse_command_line(std::span<const std::string_view> args) { return Parser(args).run(); }

}  // namespace velk
