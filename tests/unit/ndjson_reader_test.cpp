#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "formats/json/block_index.h"
#include "formats/json/json.h"
#include "formats/ndjson/ndjson.h"
#include "input/read_document.h"
#include "output/render.h"
#include "project/projection.h"
#include "scan_levels_check.h"
#include "test_helpers.h"

namespace velk {
namespace {

using namespace velk::test;

using Lines = std::vector<std::pair<uint64_t, std::string>>;

// Copies each line's text into an owned string, so the pairs can be compared directly with the
// literal tables.
Lines lines_of(std::string_view text) {
    Lines out;
    NdjsonLines lines(text);
    while (auto line = lines.next()) out.emplace_back(line->number, std::string(line->text));
    return out;
}

// Blank lines are dropped but still counted: in "\n \na\n\nb" the first kept line is number 3 and
// the next is 5. One carriage return is removed, and only directly before a line feed, so
// "a\r\r\n" keeps one and a final "b\r" keeps its own.
TEST(NdjsonLines, SplitsNumbersAndSkipsBlankLines) {
    const std::pair<std::string, Lines> cases[] = {
        {"", {}},
        {"\n\n", {}},
        {" \t\v\f\r\n\xC2\xA0\xE3\x80\x80\n\xE2\x80\xA8", {}},
        {"a", {{1, "a"}}},
        {"a\nb", {{1, "a"}, {2, "b"}}},
        {"a\nb\n", {{1, "a"}, {2, "b"}}},
        {"a\r\nb\r\n", {{1, "a"}, {2, "b"}}},
        {"a\r\r\n", {{1, "a\r"}}},
        {"a\nb\r", {{1, "a"}, {2, "b\r"}}},
        {"\n \na\n\nb", {{3, "a"}, {5, "b"}}},
        {" a \n", {{1, " a "}}},
        {"\xC2\xA0x\n", {{1, "\xC2\xA0x"}}},
        {"\xE2\x80\x8B\n", {{1, "\xE2\x80\x8B"}}},  // a zero-width space is not white space
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(lines_of(text), expected) << "text: " << text;
    }
}

// Every line of the text read in turn, or the first failure.
Result<std::vector<Value>, FormatError> read_ndjson(std::string_view text,
                                                    const Selection* selection = nullptr) {
    std::vector<Value> documents;
    // One scratch object serves all lines of a text, so anything a line left behind in it would
    // show up in the documents that follow.
    NdjsonScratch scratch;
    NdjsonLines lines(text);
    while (auto line = lines.next()) {
        Result<Value, FormatError> value = read_ndjson_line(*line, scratch, selection);
        // Stops at the first bad line; documents already read from earlier lines are discarded.
        if (!value) return std::move(value).error();
        documents.push_back(std::move(value).value());
    }
    return documents;
}

TEST(NdjsonReader, ReadsEveryNonBlankLine) {
    auto docs = read_ndjson("{\"a\":1}\r\n\n [2] \n\"x\"");
    ASSERT_TRUE(docs);
    EXPECT_EQ(docs.value(), (std::vector<Value>{obj({{"a", u(1)}}), arr({u(2)}), s("x")}));
    for (const char* blank : {"", "\n", " \n\t\n"}) {
        auto none = read_ndjson(blank);
        ASSERT_TRUE(none);
        EXPECT_TRUE(none.value().empty());
    }
}

TEST(NdjsonReader, FailureNamesTheLineAndItsOwnPosition) {
    const std::pair<const char*, const char*> cases[] = {
        {"{\"a\":1}\n\nbare\n", "line 3: expected value at line 1 column 1"},
        {"1\r\n\r\n{\"a\":tru}\r\n", "line 3: expected ident at line 1 column 9"},
        {"1 2\n", "line 1: trailing characters at line 1 column 3"},
        {"[1]\n[1,", "line 2: EOF while parsing a value at line 1 column 3"},
        {"\xC2\xA0{}\n", "line 1: expected value at line 1 column 1"},
        {"{}\n\"a\rb\"",
         "line 2: control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
    };
    for (const auto& [text, message] : cases) {
        auto docs = read_ndjson(text);
        ASSERT_FALSE(docs) << text;
        EXPECT_EQ(docs.error().message, message);
    }
}

TEST(NdjsonReader, FilterAppliesToEveryLine) {
    const Selection filter = selection_of(".a");
    const char* text = "{\"a\":1,\"b\":[1]}\n{\"b\":\"x\"}\n";
    auto docs = read_ndjson(text, &filter);
    ASSERT_TRUE(docs);
    EXPECT_EQ(docs.value(), (std::vector<Value>{obj({{"a", u(1)}}), obj({})}));
    // With every name kept, the unselected b survives as an emptied value of its own kind: [1]
    // becomes [] and "x" becomes "". Under the plain filter b disappears, leaving the second
    // document as an empty object.
    const Selection every_name = filter.with_every_name();
    auto named = read_ndjson(text, &every_name);
    ASSERT_TRUE(named);
    EXPECT_EQ(named.value(), (std::vector<Value>{obj({{"a", u(1)}, {"b", arr({})}}), obj({{"b", s("")}})}));
}

// The text's lines read along `selection` give the same values, or the same failure with the
// same line and position, whichever way the structural index is computed and without one; a read
// that succeeds exactly when `valid`.
void expect_reads_agree(const std::string& text, const Selection& selection, bool valid) {
    const auto bytewise = [&] {
        fuzz::ForcedScanLevel forced(json::ScanLevel::Bytewise);
        return read_ndjson(text, &selection);
    }();
    EXPECT_EQ(bytewise.ok(), valid) << text;
    for (json::ScanLevel level : fuzz::runnable_scan_levels()) {
        fuzz::ForcedScanLevel forced(level);
        const auto indexed = read_ndjson(text, &selection);
        ASSERT_EQ(indexed.ok(), bytewise.ok()) << text;
        if (indexed.ok()) {
            EXPECT_EQ(indexed.value(), bytewise.value()) << text;
        } else {
            EXPECT_EQ(indexed.error().message, bytewise.error().message) << text;
        }
    }
}

const std::string kLogLine =
    R"({"ts":"2024-01-01","http":{"method":"GET","status":502,"ms":11.964,"ua":"curl/8.4.0"},)"
    R"("msg":"GET /x 502","trace":{"id":"8e6c"},"tags":["batch","v2"],"none":[],"seq":1})";

// kLogLine with `from` replaced by `to`, after a first line.
std::string log_lines_with(const std::string& from, const std::string& to) {
    std::string changed = kLogLine;
    if (!from.empty()) changed.replace(changed.find(from), from.size(), to);
    return "{\"msg\":\"first\"}\n" + changed + "\n";
}

// The arrays and objects of a line that the selection does not reach are checked on the structural
// index when a block of the line is left from them on, byte by byte otherwise: both give the same
// values and the same failures, with the same line and position.
TEST(NdjsonReader, UnselectedContainersReadTheSameWithAndWithoutTheIndex) {
    const std::pair<std::string, std::string> faults[] = {
        {"", ""},
        {"502,", "0502,"},
        {"11.964", "11."},
        {"curl/8.4.0", "curl\\q"},
        {"\"v2\"]", "\"v2\",]"},
        {"{\"id\"", "{\"id\" \"x\""},
        {"\"id\":", "\"id\"::"},
        {"[]", "[}"},
        {"GET\"", "GET\x01\""},
        {"\"seq\":1}", "\"seq\":[1}"},
        {"\"seq\":1}", "\"seq\":{\"a\":tru}}"},
    };
    const Selection msg = selection_of(".msg");
    for (const auto& [from, to] : faults) expect_reads_agree(log_lines_with(from, to), msg, from.empty());
    // Escapes the index flags, inside a container and in members after it, read byte by byte
    // and walked on from where they end.
    const std::pair<std::string, std::string> flagged[] = {
        {"curl/8.4.0", R"(curl\u00e9/8.4.0)"},
        {R"("method")", R"("m\u0065thod")"},
        {R"("v2"])", R"("v\u0032"],"x":{"\ud83d\ude00":["\u0000",{}]},"y":"\u0041")"},
        {R"("id":"8e6c"})", R"("id":"8e6c\u0021"},"z":[["\u00e9"]])"},
    };
    for (const auto& [from, to] : flagged) expect_reads_agree(log_lines_with(from, to), msg, true);
}

// The line's object is walked on the index along the selection too: its keys are read where they
// stand, and the member it keeps is read whole.
TEST(NdjsonReader, KeptMembersAndTheirKeysReadTheSameWithAndWithoutTheIndex) {
    struct Change {
        std::string from;
        std::string to;
        bool valid;
    };
    const Change changes[] = {
        {"\"msg\"", "\"m\\u0073g\"", true},
        {"\"msg\"", "\"ms\\\"g\"", true},
        {"\"msg\"", "\"msg\":1,\"msg\"", true},
        {"\"msg\":", "\"msg\" : ", true},
        {"\"GET /x 502\"", "[1,{\"a\":[]},\"]\"]", true},
        {"GET /x 502", "GET \x01", false},
        {"\"msg\":", "\"msg\" ", false},
        {"\"msg\"", "\"msg\x01\"", false},
        {"\"GET /x 502\"", "[1,{\"a\":[]},]", false},
        {"\"seq\":1}", "\"seq\":1", false},
        {"\"seq\":1}", "\"seq\":1,}", false},
        {"\"seq\":1}", "\"seq\":1}x", false},
    };
    const Selection msg = selection_of(".msg");
    for (const Change& change : changes)
        expect_reads_agree(log_lines_with(change.from, change.to), msg, change.valid);
}

// The line written for the one value `path` selects in `line` read in full, or "" when the line
// fails or the path selects no value or more than one.
std::string general_line(const NdjsonLine& line, const std::string& path) {
    const std::vector<Dotpath> paths = parse_paths(path).value();
    const Selection selection = build_selection(paths);
    NdjsonScratch scratch;
    Result<Value, FormatError> document = read_ndjson_line(line, scratch, &selection);
    if (!document) return "";
    Result<std::vector<SelectedRef>> refs = select_refs(document.value(), paths, true);
    if (!refs || refs.value().size() != 1) return "";
    std::string out;
    EXPECT_TRUE(append_line(out, path, *refs.value().front().value, OutputFormat::ndjson));
    return out;
}

// The line written from what a read along the chain of keys plucked, or "" when it declined.
std::string plucked_line(const NdjsonLine& line, const std::string& path) {
    const std::vector<Dotpath> paths = parse_paths(path).value();
    const Selection selection = build_selection(paths);
    NdjsonScratch scratch;
    Pluck pluck(paths.front().segments.size());
    if (!pluck_ndjson_line(line, scratch, selection, pluck) || !pluck.found_once()) return "";
    if (!pluck.json_text.empty()) return std::string(pluck.json_text);
    std::string out;
    append_json(out, pluck.value, JsonStyle::compact);
    return out;
}

// A line read along a chain of keys without building the objects around its end writes the same
// line as the full read and the projection, or declines and leaves the line to them: a key met
// twice, a missing key, a value along the chain that is not an object, a line that fails. Each line
// is read alone (byte by byte) and after a long first member (on the structural index), at every
// scan level.
TEST(NdjsonReader, PluckedValueWritesTheLineTheFullReadWrites) {
    struct Case {
        std::string path;
        std::string line;
        std::string expected;  // "" when the pluck declines
    };
    const Case cases[] = {
        {".msg", R"({"msg":"GET /x 502"})", R"("GET /x 502")"},
        {".msg", R"({ "msg" : "caf\u00e9 \"q\" \/" , "n":1})", R"("café \"q\" /")"},
        {".msg", R"({"msg":"\"q\" \\ \b\f\n\r\t"})", R"("\"q\" \\ \b\f\n\r\t")"},
        {".msg", R"({"msg":"a\/b\\"})", R"("a/b\\")"},
        {".msg", R"({"msg":"\\u0041\u0041\u001F\u001f"})", R"("\\u0041A\u001f\u001f")"},
        {".msg", R"({"msg":"\\\/\""})", R"("\\/\"")"},
        {".msg", "{\"msg\":\"caf\xC3\xA9\"}", "\"caf\xC3\xA9\""},
        {".msg", R"({"m\u0073g":"escaped key"})", R"("escaped key")"},
        {".msg", R"({"msg":1.50e3,"x":[1,2]})", "1500.0"},
        {".msg", R"({"msg":-0,"x":{}})", "-0.0"},
        {".msg", R"({"a":{"msg":1},"msg":{"b":[1,{"c":null}],"a":"\n"}})",
         R"({"a":"\n","b":[1,{"c":null}]})"},
        {".msg", R"({"msg":[true,false,null,""]})", R"([true,false,null,""])"},
        {".msg", R"({"msg":1,"msg":"later"})", ""},
        {".msg", R"({"msg":"a","m":2,"msg":"b"})", ""},
        {".msg", R"({"mgs":1})", ""},
        {".msg", R"({})", ""},
        {".msg", R"(["msg"])", ""},
        {".msg", R"("msg")", ""},
        {".msg", R"({"msg":"a",})", ""},
        {".msg", R"({"msg":"a"} x)", ""},
        {".msg", "{\"msg\":\"a\x01\"}", ""},
        {".msg", R"({"msg":"a","n":tru})", ""},
        {".a.b", R"({"a":{"b":"x"},"b":1})", R"("x")"},
        {".a.b", R"({"x":{"b":1},"a":{"c":2,"b":{"d":3}}})", R"({"d":3})"},
        {".a.b", R"({"a":{"b":1},"a":{"c":2}})", ""},
        {".a.b", R"({"a":{"c":2},"a":{"b":1}})", ""},
        {".a.b", R"({"a":{"b":1,"b":2}})", ""},
        {".a.b", R"({"a":[{"b":1}]})", ""},
        {".a.b", R"({"a":"b"})", ""},
        {".a.b", R"({"a":null,"b":1})", ""},
        {".a.b", R"({"a":{"b":[1,}}})", ""},
        {R"(.a["b.c"].d)", R"({"a":{"b.c":{"d":"deep"}}})", R"("deep")"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> texts = {c.line};
        if (c.line[0] == '{')
            texts.push_back("{\"pad\":\"" + std::string(90, 'p') + "\"," + c.line.substr(1));
        for (const std::string& text : texts) {
            const NdjsonLine line{1, text};
            const std::string general = [&] {
                fuzz::ForcedScanLevel forced(json::ScanLevel::Bytewise);
                return general_line(line, c.path);
            }();
            std::vector<json::ScanLevel> levels = fuzz::runnable_scan_levels();
            levels.push_back(json::ScanLevel::Bytewise);
            for (json::ScanLevel level : levels) {
                fuzz::ForcedScanLevel forced(level);
                SCOPED_TRACE(c.path + " | " + text + " | level " + std::to_string(static_cast<int>(level)));
                EXPECT_EQ(plucked_line(line, c.path), c.expected);
                // A pluck that is done with a line wrote what the full read writes; a decline
                // leaves the line to it, whatever it makes of it.
                if (!c.expected.empty()) {
                    EXPECT_EQ(general_line(line, c.path), c.expected);
                }
            }
            if (!c.expected.empty()) {
                EXPECT_EQ(general, c.expected);
            }
        }
    }
}

// A key is looked up as it stands unless it holds a backslash, and decoded first otherwise: an
// escape at any place of a key of any length is found, on the index as byte by byte, in a line
// with more text after it and in the last line of the text.
TEST(NdjsonReader, EscapedKeysAreFoundAtAnyPlaceAndLength) {
    for (size_t length = 1; length <= 20; ++length) {
        const std::string name(length, 'k');
        const Selection selection = selection_of(("." + name).c_str());
        const std::string pad = "{\"pad\":\"" + std::string(70, 'p') + "\",";
        const std::string with_quote = pad + "\"k\\\"" + name + "\":1,\"" + name + "\":2}";
        for (size_t at = 0; at < length; ++at) {
            const std::string escaped = name.substr(0, at) + "\\u006b" + name.substr(at + 1);
            const std::string line = pad + "\"" + escaped + "\":\"v\"}";
            for (const std::string& text : {line + "\n" + line + "\n", with_quote + "\n" + line}) {
                expect_reads_agree(text, selection, true);
                const auto documents = read_ndjson(text, &selection);
                ASSERT_TRUE(documents.ok()) << text;
                for (const Value& document : documents.value()) {
                    EXPECT_EQ(document.as_object().size(), 1U) << text;
                }
            }
        }
    }
}

// The first failure met checking the text's lines in turn, or "" when there is none.
std::string first_check_failure(const std::string& text) {
    NdjsonScratch scratch;
    NdjsonLines lines(text);
    while (auto line = lines.next()) {
        Status<FormatError> valid = validate_ndjson_line(*line, scratch);
        if (!valid) return valid.error().message;
    }
    return "";
}

// A line's last block is indexed where it stands, with the start of the lines after it: what
// follows a line, even what would complete it, is not read as part of it. The line's end is
// placed at every byte of a block; lines shorter than a block are read byte by byte.
TEST(NdjsonReader, LinesEndWhereTheyEndWhateverFollowsThemInTheirLastBlock) {
    struct Case {
        std::string line;
        std::string next;
        bool valid;
    };
    const Case cases[] = {
        {R"("msg":"a","seq":[1)", "]}", false},
        {R"("msg":"a","seq":{"k":1)", "}}", false},
        {R"("msg":"a","seq":1)", "}", false},
        {R"("msg":"a","seq")", ":1}", false},
        {R"("msg":"a","seq":)", "1}", false},
        {R"("msg":"a","seq":"x)", "\"}", false},
        {R"("msg":"a","seq":"x\)", "\"}", false},
        {R"("seq":1,"msg":[1)", "]}", false},
        {R"("msg":"a","seq":1})", R"({"msg":"b"})", true},
        {R"("msg":"a","seq":tr)", "ue}", false},
        {R"("msg":"a","seq":12)", "3}", false},
    };
    const Selection msg = selection_of(".msg");
    for (const Case& c : cases) {
        for (size_t pad = 50; pad < 50 + json::kBlockBytes; ++pad) {
            const std::string line = "{\"pad\":\"" + std::string(pad, 'p') + "\"," + c.line;
            const std::string text = line + "\n" + c.next + "\n" + std::string(70, ' ') + "{\"msg\":2}\n";
            expect_reads_agree(text, msg, c.valid);
            const std::string bytewise = [&] {
                fuzz::ForcedScanLevel forced(json::ScanLevel::Bytewise);
                return first_check_failure(text);
            }();
            EXPECT_EQ(bytewise.empty(), c.valid) << text;
            for (json::ScanLevel level : fuzz::runnable_scan_levels()) {
                fuzz::ForcedScanLevel forced(level);
                EXPECT_EQ(first_check_failure(text), bytewise) << text;
            }
        }
    }
}

// Empty input is a failure for json, which needs one value, but ndjson accepts text without
// documents.
TEST(ReadDocument, WrapsReaderFailuresAsParseErrors) {
    const std::tuple<const char*, InputFormat, const char*> cases[] = {
        {"bare", InputFormat::json, "could not parse input as json: expected value at line 1 column 1"},
        {"", InputFormat::json,
         "could not parse input as json: EOF while parsing a value at line 1 column 0"},
        {"1\n\nbare", InputFormat::ndjson,
         "could not parse input as ndjson: line 3: expected value at line 1 column 1"},
    };
    for (const auto& [text, format, message] : cases) {
        auto docs = read_document(text, format);
        ASSERT_FALSE(docs) << text;
        EXPECT_EQ(docs.error().kind, ErrorKind::parse);
        EXPECT_EQ(message_text(docs.error()), message);
    }
}

TEST(ReadDocument, DocumentListPerFormat) {
    auto json = read_document(" {\"k\": [1]} ", InputFormat::json);
    ASSERT_TRUE(json);
    EXPECT_EQ(json.value(), (std::vector<Value>{obj({{"k", arr({u(1)})}})}));
    auto ndjson = read_document("1\n2\n", InputFormat::ndjson);
    ASSERT_TRUE(ndjson);
    EXPECT_EQ(ndjson.value(), (std::vector<Value>{u(1), u(2)}));
    auto empty = read_document("\n\n", InputFormat::ndjson);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty.value().empty());
}

}  // namespace
}  // namespace velk
