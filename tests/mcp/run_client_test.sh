#!/usr/bin/env bash
# Runs client_test.mjs, the official MCP TypeScript SDK driving velk-mcp over stdio.
# Usage: run_client_test.sh VELK_MCP WORK_DIR TEST_DIR
# The SDK is installed with npm into WORK_DIR/sdk once and reused. Without node or npm the test
# is skipped (status 77), except in CI, where that is a failure.
set -euo pipefail
server=$1
work=$2
here=$3

for tool in node npm; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is not installed" >&2
    [ -n "${CI:-}" ] && exit 1
    exit 77
  fi
done

sdk=$work/sdk
if [ ! -f "$sdk/node_modules/@modelcontextprotocol/sdk/package.json" ]; then
  mkdir -p "$sdk"
  (cd "$sdk" && npm init -y >/dev/null && npm install --no-audit --no-fund --loglevel=error '@modelcontextprotocol/sdk@1')
fi
# Run from beside node_modules, so that the test's imports resolve to the installed SDK.
cp "$here/client_test.mjs" "$sdk/client_test.mjs"
node "$sdk/client_test.mjs" "$server" "$work/transcript.jsonl"
