/*
 * Tests the text helpers behind command-line messages: name similarity, the choice to style
 * output, removal of styling and replacement of invalid UTF-8. Each test feeds fixed inputs to one
 * function and compares the result, so nothing is shared between tests and their order is free.
 * The styling cases pass their environment as a value and set no real variables.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "main/failure_text.h"
#include "main/jaro.h"
#include "main/styling.h"

namespace velk {
namespace {

TEST(JaroSimilarity, KnownValues) {
    struct Case {
        const char* a;
        const char* b;
        double expected;
    };
    // The score is the mean of three shares: matched characters over each length, and matches in
    // the right order over all matches. MARTHA and MARHTA match in all six with one swapped pair,
    // so (1 + 1 + 5/6) / 3 = 0.944444.
    const Case cases[] = {
        {"", "", 1.0},
        {"abc", "", 0.0},
        {"abc", "abc", 1.0},
        {"MARTHA", "MARHTA", 0.944444},
        {"DIXON", "DICKSONX", 0.766667},
        {"YAML", "yaml", 0.0},
        {"Bash", "bash", 0.833333},
        {"outptu", "output", 0.944444},
        {"zzz", "from", 0.0},
        // Code points, not bytes: one accented letter is one character.
        {"j\xC3\xA9son", "json", 0.933333},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_NEAR(jaro_similarity(c.a, c.b), c.expected, 1e-6);
        // The score must not depend on which text comes first.
        EXPECT_NEAR(jaro_similarity(c.b, c.a), c.expected, 1e-6);
    }
}

TEST(StyleDecision, FirstMatchingRuleDecides) {
    struct Case {
        const char* name;
        StyleEnvironment env;
        bool styled;
    };
    // An empty NO_COLOR or CLICOLOR_FORCE counts as unset, yet an empty CI still turns styling on
    // at a terminal, so presence and content must stay distinct.
    const Case cases[] = {
        {"nothing set, not a terminal", {}, false},
        {"terminal without TERM, CLICOLOR or CI", {.stdout_is_terminal = true}, false},
        {"terminal with TERM", {.term = "xterm", .stdout_is_terminal = true}, true},
        {"terminal with TERM=dumb", {.term = "dumb", .stdout_is_terminal = true}, false},
        {"NO_COLOR beats CLICOLOR_FORCE", {.no_color = "1", .clicolor_force = "1"}, false},
        {"empty NO_COLOR is ignored", {.no_color = "", .clicolor_force = "1"}, true},
        {"CLICOLOR_FORCE off a terminal", {.clicolor_force = "1"}, true},
        {"empty CLICOLOR_FORCE is ignored", {.clicolor_force = "", .term = "xterm"}, false},
        {"CLICOLOR=0 on a terminal", {.clicolor = "0", .term = "xterm", .stdout_is_terminal = true}, false},
        {"CLICOLOR=1 with TERM=dumb", {.clicolor = "1", .term = "dumb", .stdout_is_terminal = true}, true},
        {"empty CI on a terminal", {.ci = "", .stdout_is_terminal = true}, true},
        {"CI off a terminal", {.ci = "true"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(should_style(c.env), c.styled);
    }
}

TEST(StripStyling, RemovesEscapeSequencesOnly) {
    EXPECT_EQ(strip_styling("\x1b[1m\x1b[4mUsage:\x1b[0m velk [x]"), "Usage: velk [x]");
    EXPECT_EQ(strip_styling("a\x1b[38;5;208mb\x1b[0m"), "ab");
    // A lone escape or a bracket without an escape is text.
    EXPECT_EQ(strip_styling("a\x1b"), "a\x1b");
    EXPECT_EQ(strip_styling("[1m]"), "[1m]");
}

TEST(LossyUtf8, ReplacesEachInvalidByte) {
    EXPECT_EQ(lossy_utf8("js\xff"), "js\xEF\xBF\xBD");
    EXPECT_EQ(lossy_utf8("\xC3\xA9\xC3"), "\xC3\xA9\xEF\xBF\xBD");
    // One replacement character stands for each bad byte, not for each broken sequence: the
    // cut-off E2 82 yields two.
    EXPECT_EQ(lossy_utf8("\xE2\x82"), "\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(lossy_utf8("plain"), "plain");
}

}  // namespace
}  // namespace velk
