#pragma once
// Terminal styling of help and version text: the escape sequences, whether to keep them, and their removal.

#include <string>
#include <string_view>

namespace velk {

inline constexpr std::string_view kStyleHeading = "\x1b[1m\x1b[4m";  // bold, underlined
inline constexpr std::string_view kStyleLiteral = "\x1b[1m";         // bold
inline constexpr std::string_view kStyleError = "\x1b[1m\x1b[31m";   // bold red
inline constexpr std::string_view kStyleTip = "\x1b[32m";            // green
inline constexpr std::string_view kStyleInvalid = "\x1b[33m";        // yellow
inline constexpr std::string_view kStyleReset = "\x1b[0m";

// The environment variables and terminal state that decide styling; a null pointer is an unset variable.
struct StyleEnvironment {
    const char* no_color = nullptr;
    const char* clicolor_force = nullptr;
    const char* clicolor = nullptr;
    const char* term = nullptr;
    const char* ci = nullptr;
    bool stdout_is_terminal = false;
};

// The current process's environment and whether its standard output is a terminal.
StyleEnvironment current_style_environment();

// True when help and version text keeps its styling.
bool should_style(const StyleEnvironment& env);

// The text without any CSI escape sequence (ESC '[' parameters final-byte).
std::string strip_styling(std::string_view text);

// Appends `text` wrapped in `style` and a reset.
void append_styled(std::string& out, std::string_view style, std::string_view text);

}  // namespace velk
