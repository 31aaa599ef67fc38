#pragma once
// The machine-readable description of the command line printed by `velk schema`.

#include <string>
#include <string_view>

#include "velk_version.h"

namespace velk {

// Where the contract standard and the schema of its version 0.3 live.
inline constexpr std::string_view kContractStandardAddress = "https://cmdcard.dev";
inline constexpr std::string_view kContractSchemaAddress = "https://cmdcard.dev/schema/0.3.json";

// Pretty JSON without a final line feed; identical on every call.
std::string build_contract();

}  // namespace velk
