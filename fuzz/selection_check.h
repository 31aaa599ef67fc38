#pragma once
// The check every reader target makes of reading along a selection: the read must fail exactly
// when a full read fails, with the same message, and projecting either tree must give the same
// outcome, since placeholders are only ever kept where the paths cannot look.

#include <string>
#include <vector>

#include "document/value.h"
#include "error/app_error.h"
#include "formats/format.h"
#include "path/dotpath.h"
#include "project/projection.h"
#include "select/selection.h"

namespace velk::fuzz {

// Keys, indexes, `[]` and an index beside it, and a whole subtree, on object and array roots.
inline const std::vector<Dotpath>& checked_paths() {
    static const std::vector<Dotpath> paths = parse_paths(".a[].b,.a[1],.k,.a[0].c.d").value();
    return paths;
}

inline const Selection& checked_selection() {
    static const Selection selection = build_selection(checked_paths());
    return selection;
}

// False when reading along the selection changed anything a run could see.
inline bool selection_changes_nothing(const Result<Value, FormatError>& full,
                                      const Result<Value, FormatError>& selected) {
    if (full.ok() != selected.ok()) return false;
    if (!full.ok()) return full.error().message == selected.error().message;
    for (bool allow_missing : {false, true}) {
        Result<Value> a = project_document(full.value(), checked_paths(), allow_missing);
        Result<Value> b = project_document(selected.value(), checked_paths(), allow_missing);
        if (a.ok() != b.ok()) return false;
        if (!a.ok() && message_text(a.error()) != message_text(b.error())) return false;
        if (a.ok() && !(a.value() == b.value())) return false;
    }
    return true;
}

}  // namespace velk::fuzz
