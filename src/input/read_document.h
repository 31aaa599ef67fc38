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
Result<std::vector<Value>> read_document(std::string_view text, InputFormat format,
                                         const Selection* selection = nullptr);

}  // namespace velk
