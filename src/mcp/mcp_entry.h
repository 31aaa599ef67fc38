#pragma once
// The process entry of velk-mcp: its options, then messages from standard input answered on
// standard output until the input ends.

namespace velk::mcp {

// Runs the server for the process arguments and answers the exit status.
int run_mcp_entry(int argc, char** argv);

}  // namespace velk::mcp
