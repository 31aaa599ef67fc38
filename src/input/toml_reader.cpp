#include "input/toml_reader.h"

namespace velk {

// Placeholders until the TOML reader lands.
Result<Value, ReadError> read_toml(std::string_view) { return ReadError{"TOML input is not available yet\n"}; }
bool looks_like_toml(std::string_view) { return false; }

}  // namespace velk
