#include "main/envelope.h"

#include <unistd.h>

#include <string>

#include "main/write_all.h"
#include "text/json_escape.h"

namespace velk {

std::string error_envelope_text(const AppError& error) {
    const int status = exit_status(error.kind);
    std::string out = "{\"error\":{\"exit_code\":";
    out += std::to_string(status);
    if (auto hint = hint_text(error.kind)) {
        out += ",\"hint\":";
        append_json_string(out, *hint);
    }
    out += ",\"kind\":";
    append_json_string(out, kind_name(error.kind));
    out += ",\"message\":";
    append_json_string(out, message_text(error));
    out += "}}\n";
    return out;
}

int write_error_envelope(const AppError& error) {
    // A failed write of the envelope leaves the status as it is: it is already non-zero.
    (void)write_all(STDERR_FILENO, error_envelope_text(error));
    return exit_status(error.kind);
}

}  // namespace velk
