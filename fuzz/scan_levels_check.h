#pragma once
// The check that the structural index changes nothing: every way of computing it gives the same
// index of the same bytes, and every JSON read gives the same value or the same failure message
// whichever way the index is computed, or with none at all.

#include <string>
#include <string_view>
#include <vector>

#include "formats/json/block_index.h"
#include "formats/json/json.h"
#include "selection_check.h"

namespace velk::fuzz {

// The ways of computing the index that this build runs on this processor, the byte-by-byte
// grammar (no index) first.
inline std::vector<json::ScanLevel> runnable_scan_levels() {
    std::vector<json::ScanLevel> levels{json::ScanLevel::Bytewise};
    for (json::ScanLevel level :
         {json::ScanLevel::Portable, json::ScanLevel::Sse2, json::ScanLevel::Avx2, json::ScanLevel::Avx512}) {
        if (json::index_blocks_for(level) != nullptr) levels.push_back(level);
    }
    return levels;
}

// Every reader uses `level` while this lives.
class ForcedScanLevel {
public:
    explicit ForcedScanLevel(json::ScanLevel level) { json::force_scan_level(level); }
    ~ForcedScanLevel() { json::reset_scan_level(); }
    ForcedScanLevel(const ForcedScanLevel&) = delete;
    ForcedScanLevel& operator=(const ForcedScanLevel&) = delete;
};

// The index of `text` as `level` computes it, the last block padded with spaces.
inline std::vector<json::BlockIndex> index_of(std::string_view text, json::ScanLevel level) {
    const size_t blocks = (text.size() + json::kBlockBytes - 1) / json::kBlockBytes;
    std::string padded(text);
    padded.resize(blocks * json::kBlockBytes, ' ');
    std::vector<json::BlockIndex> index(blocks);
    json::IndexCarry carry;
    if (blocks > 0) json::index_blocks_for(level)(padded.data(), blocks, carry, index.data());
    return index;
}

inline bool same_index(const std::vector<json::BlockIndex>& a, const std::vector<json::BlockIndex>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].tokens != b[i].tokens || a[i].trouble != b[i].trouble) return false;
    }
    return true;
}

inline bool same_read(const Result<Value, FormatError>& a, const Result<Value, FormatError>& b) {
    if (a.ok() != b.ok()) return false;
    return a.ok() ? a.value() == b.value() : a.error().message == b.error().message;
}

// What a run can see of the reads of `text`: checked, read along a selection (most of the text
// unselected, so checked on the index), and along it keeping every name.
struct JsonReads {
    bool valid;
    Result<Value, FormatError> lean;
    Result<Value, FormatError> named;
};

inline JsonReads json_reads(std::string_view text) {
    return JsonReads{is_json(text), read_json(text, &checked_selection()),
                     read_json(text, &checked_selection_with_every_name())};
}

// False when a level reads `text` differently from the byte-by-byte grammar.
inline bool reads_agree(std::string_view text) {
    const JsonReads bytewise = [&] {
        ForcedScanLevel forced(json::ScanLevel::Bytewise);
        return json_reads(text);
    }();
    for (json::ScanLevel level : runnable_scan_levels()) {
        if (level == json::ScanLevel::Bytewise) continue;
        ForcedScanLevel forced(level);
        const JsonReads reads = json_reads(text);
        if (reads.valid != bytewise.valid || !same_read(reads.lean, bytewise.lean) ||
            !same_read(reads.named, bytewise.named))
            return false;
    }
    return true;
}

// False when any level indexes `text` differently from the portable one, or reads it differently
// from the byte-by-byte grammar. Containers in the last block of a text are read byte by byte
// whatever the level, so the text is read a second time with enough white space after it for
// every container to be checked on the index.
inline bool scan_levels_agree(std::string_view text) {
    const std::vector<json::BlockIndex> portable = index_of(text, json::ScanLevel::Portable);
    for (json::ScanLevel level : runnable_scan_levels()) {
        if (level != json::ScanLevel::Bytewise && !same_index(index_of(text, level), portable)) return false;
    }
    std::string padded(text);
    padded.append(4096, ' ');
    return reads_agree(text) && reads_agree(padded);
}

}  // namespace velk::fuzz
