/*
 * Decides whether text keeps its escape sequences, wraps text in them and removes them.
 * current_style_environment takes one snapshot of the process state, and should_style works from
 * that snapshot alone, so the decision can be made for any hand-filled StyleEnvironment.
 * append_styled and strip_styling work on plain strings and do not consult the decision
 * themselves.
 */
#include "main/styling.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace velk {

namespace {

bool non_empty(const char* value) { return value != nullptr && value[0] != '\0'; }

}  // namespace

// The pointers come straight from getenv and are not copied, so a later change to the environment
// can invalidate them.
StyleEnvironment current_style_environment() {
    StyleEnvironment env;
    env.no_color = std::getenv("NO_COLOR");
    env.clicolor_force = std::getenv("CLICOLOR_FORCE");
    env.clicolor = std::getenv("CLICOLOR");
    env.term = std::getenv("TERM");
    env.ci = std::getenv("CI");
    env.stdout_is_terminal = ::isatty(STDOUT_FILENO) == 1;
    return env;
}

// The first rule that applies wins, so the order is the precedence: a non-empty NO_COLOR beats
// CLICOLOR_FORCE, which in turn beats CLICOLOR=0 and the terminal check.
bool should_style(const StyleEnvironment& env) {
    if (non_empty(env.no_color)) return false;
    if (non_empty(env.clicolor_force)) return true;
    if (env.clicolor != nullptr && std::strcmp(env.clicolor, "0") == 0) return false;
    if (!env.stdout_is_terminal) return false;
    // An unset or "dumb" TERM does not refuse styling by itself; a set CLICOLOR or CI can still
    // allow it.
    if (env.term != nullptr && std::strcmp(env.term, "dumb") != 0) return true;
    if (env.clicolor != nullptr) return true;
    return env.ci != nullptr;
}

std::string strip_styling(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        // With ESC [1mHi ESC [0m as input, each sequence is skipped whole and "Hi" remains.
        if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
            size_t j = i + 2;
            // Parameter and intermediate bytes, then one final byte in @..~.
            while (j < text.size() && static_cast<unsigned char>(text[j]) >= 0x20 &&
                   static_cast<unsigned char>(text[j]) <= 0x3F)
                ++j;
            while (j < text.size() && static_cast<unsigned char>(text[j]) >= 0x20 &&
                   static_cast<unsigned char>(text[j]) <= 0x2F)
                ++j;
            if (j < text.size() && static_cast<unsigned char>(text[j]) >= 0x40 &&
                static_cast<unsigned char>(text[j]) <= 0x7E) {
                i = j + 1;
                continue;
            }
        }
        // An ESC that starts no complete sequence lands here too and is kept as ordinary text.
        out += text[i];
        ++i;
    }
    return out;
}

void append_styled(std::string& out, std::string_view style, std::string_view text) {
    out += style;
    out += text;
    out += kStyleReset;
}

}  // namespace velk
