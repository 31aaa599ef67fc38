#include "project/path_diagnostics.h"

#include <algorithm>
#include <vector>

#include "text/utf8.h"

namespace velk {

namespace {

constexpr size_t max_hint_distance = 3;

std::vector<char32_t> decode_all(std::string_view text) {
    std::vector<char32_t> out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) out.push_back(decode_utf8(text, pos));
    return out;
}

// Levenshtein distance of `a` and `b` when it is at most `limit`, else absent. Only the diagonal
// band of width 2 * limit + 1 is computed: a cell further from the diagonal already costs more
// than `limit` insertions or deletions.
std::optional<size_t> bounded_distance(const std::vector<char32_t>& a, const std::vector<char32_t>& b,
                                       size_t limit) {
    const size_t n = a.size();
    const size_t m = b.size();
    if ((n > m ? n - m : m - n) > limit) return std::nullopt;
    const size_t out_of_reach = limit + 1;

    // One row per character of `b`, one column per character of `a`.
    std::vector<size_t> prev(n + 1), cur(n + 1);
    for (size_t i = 0; i <= n; ++i) prev[i] = std::min(i, out_of_reach);
    for (size_t j = 1; j <= m; ++j) {
        const size_t lo = j > limit ? j - limit : 0;
        const size_t hi = std::min(n, j + limit);
        size_t row_min = out_of_reach;
        size_t i = lo;
        if (lo == 0) {
            cur[0] = j;
            row_min = j;
            i = 1;
        } else {
            cur[lo - 1] = out_of_reach;
        }
        for (; i <= hi; ++i) {
            size_t substitute = prev[i - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            size_t best = std::min({substitute, prev[i] + 1, cur[i - 1] + 1});
            cur[i] = std::min(best, out_of_reach);
            row_min = std::min(row_min, cur[i]);
        }
        // The next row's band reaches one column further; that cell lies outside this row's band.
        if (hi < n) cur[hi + 1] = out_of_reach;
        if (row_min > limit) return std::nullopt;
        std::swap(prev, cur);
    }
    if (prev[n] > limit) return std::nullopt;
    return prev[n];
}

// Whether `text` holds between `low` and `high` characters, without counting past `high`.
bool length_within(std::string_view text, size_t low, size_t high) {
    // Every character takes one to four bytes.
    if (text.size() < low || text.size() / 4 > high) return false;
    size_t count = 0;
    for (char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && ++count > high) return false;
    }
    return count >= low;
}

}  // namespace

size_t edit_distance(std::string_view a, std::string_view b) {
    std::vector<char32_t> ca = decode_all(a);
    std::vector<char32_t> cb = decode_all(b);
    return *bounded_distance(ca, cb, std::max(ca.size(), cb.size()));
}

std::optional<std::string> nearest_key(const Object& object, std::string_view wanted) {
    if (object.empty()) return std::nullopt;
    const std::vector<char32_t> target = decode_all(wanted);
    const size_t n = target.size();
    const CompactString* best_name = nullptr;
    size_t limit = max_hint_distance;
    for (const auto& [name, value] : object) {
        // Only a strictly nearer name replaces the current choice, so the reach shrinks.
        if (!length_within(name, n > limit ? n - limit : 0, n + limit)) continue;
        std::optional<size_t> d = bounded_distance(target, decode_all(name), limit);
        if (!d) continue;
        best_name = &name;
        if (*d == 0) break;
        limit = *d - 1;
    }
    if (best_name == nullptr) return std::nullopt;
    return std::string(best_name->view());
}

AppError missing_key_error(const Dotpath& path, const Object& object, std::string_view wanted) {
    return AppError::path_not_found(path.text, nearest_key(object, wanted));
}

AppError missing_index_error(const Dotpath& path, size_t length) {
    return AppError::path_not_found(path.text, "array has " + std::to_string(length) + " element(s)");
}

AppError wrong_kind_error(const Dotpath& path, const PathSegment& segment, const Value& found) {
    std::string expected = segment.type == PathSegment::Type::Key ? "an object" : "an array";
    return AppError::type_mismatch(path.text, std::move(expected), std::string(kind_phrase(found)));
}

}  // namespace velk
