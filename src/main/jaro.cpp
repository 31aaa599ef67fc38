/*
 * Scores how alike two texts are, from 0.0 to 1.0. Both are decoded first, so a character of
 * several bytes counts as one. One pass pairs equal characters that lie close together, and a
 * second walks the pairs in order to count those that are swapped.
 */
#include "main/jaro.h"

#include <algorithm>
#include <vector>

#include "text/utf8.h"

namespace velk {

namespace {

std::u32string code_points(std::string_view text) {
    std::u32string out;
    size_t pos = 0;
    while (pos < text.size()) out += decode_utf8(text, pos);
    return out;
}

}  // namespace

double jaro_similarity(std::string_view a_text, std::string_view b_text) {
    const std::u32string a = code_points(a_text);
    const std::u32string b = code_points(b_text);
    if (a.empty() && b.empty()) return 1.0;
    if (a.empty() || b.empty()) return 0.0;

    // Characters match when equal and no further apart than half the longer length, less one.
    const size_t window = std::max(a.size(), b.size()) / 2;
    const size_t reach = window > 0 ? window - 1 : 0;
    std::vector<bool> b_taken(b.size(), false);
    std::vector<bool> a_matched(a.size(), false);
    size_t matches = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const size_t low = i > reach ? i - reach : 0;
        // Neither text is empty here, so the subtraction cannot wrap. Far past the end of a
        // shorter b, low exceeds high and nothing is compared.
        const size_t high = std::min(i + reach, b.size() - 1);
        for (size_t j = low; j <= high && j < b.size(); ++j) {
            if (!b_taken[j] && a[i] == b[j]) {
                b_taken[j] = true;
                a_matched[i] = true;
                ++matches;
                break;
            }
        }
    }
    if (matches == 0) return 0.0;

    // Matched characters that appear in a different order, counted in pairs.
    size_t out_of_order = 0;
    // Both sides hold the same number of matched characters, so the search for the next taken one
    // stays within b.
    size_t j = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!a_matched[i]) continue;
        while (!b_taken[j]) ++j;
        if (a[i] != b[j]) ++out_of_order;
        ++j;
    }
    const double m = static_cast<double>(matches);
    const double t = static_cast<double>(out_of_order) / 2.0;
    // For "josn" and "json" all 4 match and 2 are out of order, so t is 1 and the score is (1 + 1
    // + 3/4) / 3, about 0.917.
    return (m / static_cast<double>(a.size()) + m / static_cast<double>(b.size()) + (m - t) / m) / 3.0;
}

}  // namespace velk
