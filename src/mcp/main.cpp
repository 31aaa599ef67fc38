// Process entry of the MCP server; everything else lives in the velk_mcp library.
#include "mcp/mcp_entry.h"

int main(int argc, char** argv) { return velk::mcp::run_mcp_entry(argc, argv); }
