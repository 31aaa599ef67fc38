#pragma once
// The one line of JSON on standard error that reports a failure.

#include <string>

#include "error/app_error.h"

namespace velk {

// {"error":{"exit_code":N,"hint":"...","kind":"...","message":"..."}} and a line feed.
std::string error_envelope_text(const AppError& error);

// Writes the envelope to standard error in one write and returns the kind's exit status.
int write_error_envelope(const AppError& error);

}  // namespace velk
