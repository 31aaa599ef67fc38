#pragma once
// Running the command that a parsed command line names.

#include "error/result.h"
#include "main/cli.h"

namespace velk {

// Writes the command's output to standard output, or answers the run's first failure.
// A failed write of the contract or of a completion script is returned as a non-zero status in
// `write_status`.
struct DispatchResult {
    Status<> status = Ok{};
    int write_status = 0;
};

DispatchResult dispatch(const Cli& cli);

}  // namespace velk
