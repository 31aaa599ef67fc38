#include "main/entry.h"

#include <unistd.h>

#include <csignal>
#include <string_view>
#include <vector>

#include "main/dispatch.h"
#include "main/envelope.h"
#include "main/parse_command_line.h"
#include "main/styling.h"
#include "main/write_all.h"
#include "text/white_space.h"

namespace velk {

int run_entry(int argc, char** argv) {
    // A closed pipe then shows as a failed write instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    std::vector<std::string_view> words(argv, argv + argc);
    ParseOutcome outcome = parse_command_line(words);

    if (auto* display = std::get_if<Display>(&outcome)) {
        if (should_style(current_style_environment())) {
            (void)write_all(STDOUT_FILENO, display->text);
        } else {
            (void)write_all(STDOUT_FILENO, strip_styling(display->text));
        }
        return 0;
    }
    if (auto* failure = std::get_if<Failure>(&outcome)) {
        const std::string plain = strip_styling(failure->text);
        return write_error_envelope(AppError::usage(std::string(trim_unicode_white_space(plain))));
    }
    const DispatchResult result = dispatch(std::get<Parsed>(outcome).cli);
    if (!result.status) return write_error_envelope(result.status.error());
    return result.write_status;
}

}  // namespace velk
