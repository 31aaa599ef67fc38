#pragma once
// Running the command that a parsed command line names.

#include "error/result.h"
#include "main/cli.h"

namespace velk {

// Writes the command's output to standard output, or answers the run's first failure (a failed
// write of that output included).
Status<> dispatch(const Cli& cli);

}  // namespace velk
