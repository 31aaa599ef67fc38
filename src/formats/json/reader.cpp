#include <system_error>
#include <thread>

#include "formats/json/container_spans.h"
#include "formats/json/json.h"
#include "formats/json/parser.h"

namespace velk {

Result<Value, FormatError> read_json(std::string_view text, const Selection* selection) {
    TreeBuilder builder;
    json::Parser parser(text, builder);
    Value value;
    if (!parser.read_text(value, selection)) return parser.failure();
    return value;
}

namespace {

// Where the indexing thread starts, as a share of the text: it has the part after that checked
// by about when the parser, which starts earlier but also reads what the paths want, gets there.
constexpr size_t kIndexFromPercent = 40;

}  // namespace

std::optional<Value> read_arriving_json(std::string_view arrived, TextFeed& rest,
                                        const Selection* selection) {
    TreeBuilder builder;
    json::Parser parser(arrived, builder, &rest);
    Value value;
    // Along a selection most of a large text is only checked: a second thread checks the later
    // part once it has arrived, and the parser steps over the containers found sound there.
    json::ContainerSpans spans;
    std::thread indexer;
    if (Route::root_of(selection).reach() == Route::Reach::Along) {
        try {
            indexer = std::thread([&rest, &spans] {
                try {
                    const std::string_view whole = rest.wait_whole();
                    json::index_ahead(whole, whole.size() / 100 * kIndexFromPercent, spans);
                } catch (...) {
                    // Without an index the parser walks everything itself.
                }
            });
            parser.step_over(&spans);
        } catch (const std::system_error&) {
            // No second thread: the parser walks everything itself.
        }
    }
    const bool read = parser.read_text(value, selection);
    spans.stop();
    if (indexer.joinable()) indexer.join();
    if (!read) return std::nullopt;
    return value;
}

bool is_json(std::string_view text) {
    TreeBuilder builder;
    json::Parser parser(text, builder);
    return parser.validate_text();
}

}  // namespace velk
