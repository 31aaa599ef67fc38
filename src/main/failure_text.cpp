/*
 * Builds the text shown when a command line is rejected, and makes raw argument bytes printable.
 * The text runs from the error line through details and tips to the usage and the pointer to help.
 * Words taken from the command line must go through lossy_utf8 before they enter the parts, since
 * failure_text copies those unchanged.
 */
#include "main/failure_text.h"

#include "main/help_text.h"
#include "main/styling.h"
#include "text/utf8.h"

namespace velk {

std::string failure_text(const FailureParts& parts, const args::CommandSpec& usage_command,
                         std::string_view bin) {
    std::string out;
    append_styled(out, kStyleError, "error:");
    out += ' ';
    out += parts.first_line;
    for (const auto& line : parts.detail_lines) {
        out += '\n';
        out += line;
    }
    // Together with the line feed that opens each tip, this leaves one blank line above the first
    // tip only.
    if (!parts.tips.empty()) out += '\n';
    for (const auto& tip : parts.tips) {
        out += "\n  ";
        append_styled(out, kStyleTip, "tip:");
        out += ' ';
        out += tip;
    }
    out += "\n\n";
    append_styled(out, kStyleHeading, "Usage:");
    out += ' ';
    out += usage_lines(usage_command, bin);
    out += "\n\nFor more information, try '";
    append_styled(out, kStyleLiteral, "--help");
    out += "'.";
    return out;
}

std::string lossy_utf8(std::string_view bytes) {
    if (is_valid_utf8(bytes)) return std::string(bytes);
    std::string out;
    size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        // A stray continuation byte such as 0x80 gets length 2 here, fails the check below and is
        // replaced alone. For "a\xFFb" the 0xFF asks for 4 bytes, which do not fit, so one
        // replacement is written and "b" is kept.
        const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        if (i + length <= bytes.size() && is_valid_utf8(bytes.substr(i, length))) {
            out.append(bytes.substr(i, length));
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

}  // namespace velk
