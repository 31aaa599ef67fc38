#pragma once
// The library's view of a failure: the run's AppError as the public error facts, with hints that
// name the library's options where the command line's name its flags.

#include <velk/velk.h>

#include "error/app_error.h"

namespace velk::api {

Error public_error(const AppError& error);

// The outcome of a call that ran out of memory. It allocates nothing: the short message fits the
// string's inline buffer.
Outcome out_of_memory_outcome() noexcept;

}  // namespace velk::api
