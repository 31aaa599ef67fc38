#pragma once
// The check every reader target makes of reading along a selection: the read must fail exactly
// when a full read fails, with the same message, and projecting the trees must give the same
// outcome, since what a read along a selection leaves out is only ever where the paths cannot
// look.

#include <string>
#include <utility>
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

inline const Selection& checked_selection_with_every_name() {
    static const Selection selection = checked_selection().with_every_name();
    return selection;
}

// False when reading along the selection changed anything a run could see. `full` read everything,
// `lean` read along the selection, `named` along it keeping every name. A run projects the lean
// tree and takes a failure's message from the named one, so: all three reads fail alike; the lean
// projection succeeds with the same slice as the full one, or fails with the same kind, also when
// the lean tree is given up to it (as a run does, which slices it in place); the named projection
// fails with the full one's very message.
inline bool selection_changes_nothing(const Result<Value, FormatError>& full,
                                      const Result<Value, FormatError>& lean,
                                      const Result<Value, FormatError>& named) {
    if (full.ok() != lean.ok() || full.ok() != named.ok()) return false;
    if (!full.ok())
        return full.error().message == lean.error().message && full.error().message == named.error().message;
    for (bool allow_missing : {false, true}) {
        Result<Value> a = project_document(full.value(), checked_paths(), allow_missing);
        Result<Value> b = project_document(lean.value(), checked_paths(), allow_missing);
        Result<Value> c = project_document(named.value(), checked_paths(), allow_missing);
        Value given_up = lean.value();
        Result<Value> d =
            project_document(std::move(given_up), checked_paths(), checked_selection(), allow_missing);
        if (a.ok() != b.ok() || a.ok() != c.ok() || a.ok() != d.ok()) return false;
        if (a.ok() && !(a.value() == b.value() && a.value() == c.value() && a.value() == d.value()))
            return false;
        if (!a.ok() && a.error().kind != d.error().kind) return false;
        if (!a.ok() &&
            (a.error().kind != b.error().kind || message_text(a.error()) != message_text(c.error())))
            return false;
    }
    return true;
}

}  // namespace velk::fuzz
