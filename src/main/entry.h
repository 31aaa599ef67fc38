#pragma once
// The process entry: parse, dispatch, report a failure as the error envelope, pick the exit status.

namespace velk {

// Runs the program for the process arguments and answers the exit status.
int run_entry(int argc, char** argv);

}  // namespace velk
