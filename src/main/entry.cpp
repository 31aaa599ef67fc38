#include "main/entry.h"

#include <csignal>
#include <new>
#include <string_view>
#include <vector>

#include "main/dispatch.h"
#include "main/envelope.h"
#include "main/parse_command_line.h"
#include "main/styling.h"
#include "main/write_all.h"
#include "text/white_space.h"

namespace velk {

namespace {

Status<> run_command_line(int argc, char** argv) {
    std::vector<std::string_view> words(argv, argv + argc);
    ParseOutcome outcome = parse_command_line(words);

    if (auto* display = std::get_if<Display>(&outcome)) {
        if (should_style(current_style_environment())) return write_output(display->text);
        return write_output(strip_styling(display->text));
    }
    if (auto* failure = std::get_if<Failure>(&outcome)) {
        const std::string plain = strip_styling(failure->text);
        return AppError::usage(std::string(trim_unicode_white_space(plain)));
    }
    return dispatch(std::get<Parsed>(outcome).cli);
}

}  // namespace

int run_entry(int argc, char** argv) {
    // A closed pipe, or a file grown past the size limit, then shows as a failed write instead
    // of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);

    // Standard output is written only once a command's whole output exists, after the last
    // allocation that could fail, so running out of memory never leaves partial output. A long
    // document is written a piece at a time where nothing after its first piece can fail.
    Status<> status = Ok{};
    try {
        status = run_command_line(argc, argv);
    } catch (const std::bad_alloc&) {
        status = AppError::out_of_memory();
    }
    if (!status) return write_error_envelope(status.error());
    return 0;
}

}  // namespace velk
