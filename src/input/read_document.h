#pragma once
// Reading the input text in a concrete format into a document list.

#include <string_view>
#include <vector>

#include "document/value.h"
#include "error/result.h"
#include "formats/format.h"
#include "select/selection.h"

namespace velk {

// Reader failures become `parse` errors: "could not parse input as {format}: {reason}".
// `give_back_read` says the text is not read again: a reader that can gives the memory of what
// it has read back as it goes (TOML).
Result<std::vector<Value>> read_document(std::string_view text, InputFormat format,
                                         const Selection* selection = nullptr, bool give_back_read = false);

}  // namespace velk
