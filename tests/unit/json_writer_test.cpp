/*
 * Checks the text produced for floats and for whole JSON values. The scalar, escaping and layout
 * tests compare write_json and append_json with literals or with text built by a simpler method.
 * The tests of append_json_document then take append_json's output as the reference, so they mean
 * something only while the earlier tests hold. Random values are finally written, read back with
 * read_json and compared with the originals.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "formats/json/json.h"
#include "test_helpers.h"
#include "text/float_text.h"
#include "text/raw_output.h"

namespace velk {
namespace {

using namespace velk::test;

// A null toml means the case has no TOML expectation, and the TOML writer isn't called for it.
struct FloatCase {
    double value;
    const char* json;
    const char* yaml;
    const char* toml;
};

TEST(FloatText, ShortestDigitsInEachForm) {
    // The values sit around the points where the notation changes: JSON and YAML write 1e-5 and
    // 1e15 in plain digits but 1e-6 and 1e16 with an exponent. JSON puts a plus sign on a positive
    // exponent and YAML doesn't, while the TOML texts here stay in plain digits. Whole values keep
    // ".0", and negative zero keeps its sign.
    const FloatCase cases[] = {
        {0.0, "0.0", "0.0", "0.0"},
        {-0.0, "-0.0", "-0.0", "-0.0"},
        {1.0, "1.0", "1.0", "1.0"},
        {100.0, "100.0", "100.0", "100.0"},
        {0.5, "0.5", "0.5", "0.5"},
        {-2.5, "-2.5", "-2.5", "-2.5"},
        {123456.789, "123456.789", "123456.789", "123456.789"},
        {1e-4, "0.0001", "0.0001", "0.0001"},
        {1e-5, "0.00001", "0.00001", "0.00001"},
        {1e-6, "1e-6", "1e-6", "0.000001"},
        {1e-7, "1e-7", "1e-7", "0.0000001"},
        {1.25e-7, "1.25e-7", "1.25e-7", "0.000000125"},
        {1e15, "1000000000000000.0", "1000000000000000.0", "1000000000000000.0"},
        {1e16, "1e+16", "1e16", "10000000000000000.0"},
        {1.5e16, "1.5e+16", "1.5e16", "15000000000000000.0"},
        {1.5e20, "1.5e+20", "1.5e20", "150000000000000000000.0"},
        {1.5e300, "1.5e+300", "1.5e300", nullptr},
        {0.1 + 0.2, "0.30000000000000004", "0.30000000000000004", "0.30000000000000004"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308", "1.7976931348623157e308", nullptr},
        {std::numeric_limits<double>::denorm_min(), "5e-324", "5e-324", nullptr},
        {6.84e21, "6.84e+21", "6.84e21", "6840000000000000000000.0"},
    };
    for (const auto& c : cases) {
        std::string json, yaml, toml;
        append_json_float(json, c.value);
        append_yaml_float(yaml, c.value);
        EXPECT_EQ(json, c.json) << c.json;
        EXPECT_EQ(yaml, c.yaml) << c.json;
        if (c.toml) {
            append_toml_float(toml, c.value);
            EXPECT_EQ(toml, c.toml) << c.json;
        }
    }
}

TEST(FloatText, NonFiniteGuards) {
    std::string json, yaml;
    // JSON has no literal for infinity, so null stands in for it, whereas YAML has its own
    // spelling.
    append_json_float(json, INFINITY);
    append_yaml_float(yaml, -INFINITY);
    EXPECT_EQ(json, "null");
    EXPECT_EQ(yaml, "-.inf");
}

TEST(JsonWriter, Scalars) {
    // The integers are the largest unsigned and the smallest signed 64-bit values, so neither fits
    // the other's type. The float 100.0 keeps its fraction where the integer 100 has none. Both
    // styles must agree, as a scalar has nothing to indent.
    const std::pair<Value, const char*> cases[] = {
        {null(), "null"},
        {b(true), "true"},
        {b(false), "false"},
        {u(100), "100"},
        {u(UINT64_MAX), "18446744073709551615"},
        {i(std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
        {f(100.0), "100.0"},
        {s(""), "\"\""},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(write_json(value, JsonStyle::compact), text);
        EXPECT_EQ(write_json(value, JsonStyle::pretty), text);
    }
}

TEST(JsonWriter, StringEscaping) {
    const std::pair<std::string, const char*> cases[] = {
        {"\t\"\xC3\xA9", R"("\t\"é")"},
        {std::string("a\0b", 3), R"("a\u0000b")"},
        {"\x7F/", "\"\x7F/\""},
        {"\b\f\n\r\\", R"("\b\f\n\r\\")"},
        {"\x01\x1F", R"("\u0001\u001f")"},
        {"plain run", R"("plain run")"},
    };
    for (const auto& [text, json] : cases) EXPECT_EQ(write_json(s(text), JsonStyle::compact), json);
}

// Long runs are scanned in blocks; a character needing an escape must be found at every position of
// a block and across block edges.
TEST(JsonWriter, StringEscapingAtEveryPositionOfLongText) {
    const std::pair<char, const char*> specials[] = {
        {'"', "\\\""}, {'\\', "\\\\"}, {'\n', "\\n"}, {'\x1F', "\\u001f"}, {'\0', "\\u0000"}};
    for (const auto& [special, escaped] : specials) {
        for (size_t length : {15u, 16u, 17u, 33u, 48u}) {
            for (size_t at = 0; at < length; ++at) {
                std::string text(length, 'x');
                text[at] = special;
                // The high byte moves back from the end at half the pace of the special character,
                // so the two meet at varying distances. With length 16 and at 4 it lands on 13. It
                // stands alone rather than in a full UTF-8 sequence, and the expected text holds
                // it unchanged.
                text[length - 1 - at / 2] = '\xC3';  // bytes above 0x7F pass through
                // Where both land on one position the special character has been overwritten and
                // the expected text would be wrong; with length 16 this happens at 10, since 15 -
                // 5 is 10.
                if (length - 1 - at / 2 == at) continue;
                std::string expected = "\"";
                expected.append(text, 0, at).append(escaped).append(text, at + 1).append("\"");
                EXPECT_EQ(write_json(s(text), JsonStyle::compact), expected) << length << " " << at;
            }
        }
    }
}

// The writer makes room ahead of its writes in steps of some tens of KiB; text far longer than a
// step, strings that grow sixfold by escaping, and escapes and numbers at every offset around
// the step edges must come out exactly as a plain character-by-character writer gives them,
// after whatever the output already held.
std::string escaped_one_by_one(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        // Plain char may be signed, which would make bytes above 0x7F negative; they would then
        // pass the test for control characters below and be escaped.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (byte < 0x20) {
                    static constexpr char kHex[] = "0123456789abcdef";
                    out += "\\u00";
                    out += kHex[byte >> 4];
                    out += kHex[byte & 0xF];
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

TEST(JsonWriter, TextSpanningManyGrowthSteps) {
    std::string plain_with_escape_near_edges(300000, 'p');
    // The newlines fall on or within two bytes of 65536, 131072 and 196608. Each one grows to two
    // characters, so later text shifts by one more place in the output.
    for (size_t at : {65535u, 65536u, 65537u, 131070u, 196610u}) plain_with_escape_near_edges[at] = '\n';
    std::vector<std::string> short_strings;
    // Lengths run from 0 to 22, and every fifth string consists of control bytes that take six
    // characters each, so string boundaries drift across the output offsets.
    for (int k = 0; k < 40000; ++k)
        short_strings.push_back(std::string(static_cast<size_t>(k % 23), k % 5 ? 'x' : '\x01'));
    const std::vector<std::vector<std::string>> cases = {
        {std::string(200000, '\x01')},
        {std::string(100000, '"') + std::string(100000, 'q')},
        {plain_with_escape_near_edges},
        short_strings,
    };
    for (const auto& strings : cases) {
        Array items;
        std::string expected = "prefix[";
        for (const std::string& text : strings) {
            // "prefix[" is 7 characters long, so anything longer means an element is already there
            // and a comma is due. This holds even when the first string is empty, as its two
            // quotes count.
            if (expected.size() > 7) expected += ',';
            expected += escaped_one_by_one(text);
            items.push_back(s(text));
        }
        expected += ']';
        std::string out = "prefix";
        append_json(out, Value::array(std::move(items)), JsonStyle::compact);
        EXPECT_EQ(out, expected);
    }
    // Numbers of every length, so the longest ones meet the step edges at many offsets.
    Array numbers;
    std::string expected = "[";
    for (uint64_t k = 0; k < 60000; ++k) {
        // Every third number is close to the 64-bit maximum and has 20 digits; the others grow
        // from 7919 to nine digits.
        const uint64_t n = k % 3 == 0 ? UINT64_MAX - k : k * 7919;
        if (k > 0) expected += ',';
        if (k % 2) {
            // Halving keeps the magnitude within the signed 64-bit range, so the negation below
            // can't overflow. For k = 1, 7919 becomes -3959. No odd k gives zero, so "-0" is never
            // expected.
            expected.append("-").append(std::to_string(n >> 1));
            numbers.push_back(i(-static_cast<int64_t>(n >> 1)));
        } else {
            expected += std::to_string(n);
            numbers.push_back(u(n));
        }
    }
    expected += ']';
    EXPECT_EQ(write_json(Value::array(std::move(numbers)), JsonStyle::compact), expected);
}

TEST(JsonWriter, CompactLayout) {
    // Members are given as b, a, B and come out in byte order of their keys, where upper case
    // precedes lower case.
    Value v = obj({{"b", arr({u(1), null(), obj({})})}, {"a", arr({})}, {"B", s("x")}});
    EXPECT_EQ(write_json(v, JsonStyle::compact), R"({"B":"x","a":[],"b":[1,null,{}]})");
}

// `count` elements: strings with escapes, numbers and small objects in turn.
Value long_array(size_t count) {
    std::vector<Value> items;
    // The loop variable hides the test helper i() inside this loop, so the integers here are made
    // with u().
    for (size_t i = 0; i < count; ++i) {
        if (i % 3 == 0) items.push_back(s("q\"" + std::to_string(i) + "\n\xC3\xA9"));
        if (i % 3 == 1) items.push_back(u(i));
        if (i % 3 == 2) items.push_back(obj({{"i", u(i)}, {"l", arr({null(), b(true)})}}));
    }
    return Value::array(std::move(items));
}

// A whole document may have its longest array's later half written on a second thread: the text
// is the one-thread text byte for byte, wherever the array sits, and is appended after what the
// output holds already. A later half of megabytes is copied in pieces whose pages are given back.
TEST(JsonWriter, DocumentWithALongArrayWritesAsOnOneThread) {
    // Lengths 4095, 4096 and 4097 lie on both sides of 4096, and one document has two arrays of
    // 3000 that only exceed it together. The long array is the root, a member between others, or
    // nested with siblings before or after it, so text that follows it must also land in the right
    // place.
    const std::vector<Value> documents = {
        long_array(4096),
        long_array(5001),
        obj({{"a", u(1)}, {"items", long_array(4097)}, {"z", arr({u(1), u(2)})}}),
        arr({u(0), obj({{"x", obj({{"w", s("v")}, {"y", long_array(6000)}})}}), u(1)}),
        arr({obj({{"x", obj({{"w", s("v")}, {"y", long_array(6000)}})}}), u(1), long_array(10)}),
        obj({{"few", long_array(4095)}, {"s", s("t")}}),
        obj({{"many", arr({long_array(3000), long_array(3000)})}}),
        obj({{"large", long_array(400000)}}),
        s("scalar"),
    };
    for (const Value& document : documents) {
        for (const JsonStyle style : {JsonStyle::compact, JsonStyle::pretty}) {
            std::string one_thread = "prefix";
            append_json(one_thread, document, style);
            std::string out = "prefix";
            // Reserving changes only the capacity; the prefix stays and must still lead the
            // result.
            out.reserve(1 << 20);
            append_json_document(out, document, style, {.threads = true});
            // Comparing inside EXPECT_TRUE keeps a failure from printing megabytes of text; the
            // size is enough to tell the documents apart.
            EXPECT_TRUE(out == one_thread) << "document of " << one_thread.size() << " bytes";
        }
    }
}

// Takes the pieces of a text as they come.
struct CollectedPieces : PieceSink {
    std::string text;
    size_t count = 0;
    // The piece is copied at once, so the view needs to stay valid only for the length of this
    // call.
    void take(std::string_view piece) override {
        text += piece;
        ++count;
    }
};

// A document written to a sink in pieces joins, with what stays in the output, to the text written
// whole, on one thread or two; the output's room set aside never grows once pieces go, even for
// strings longer than the room, which are escaped a part at a time.
TEST(JsonWriter, DocumentInPiecesJoinsToTheWholeText) {
    std::string long_text(5u << 20, 'p');
    // The step is odd, so positions alternate between even and odd and the two special characters
    // take turns: one grows to six characters, the other to two.
    for (size_t at = 0; at < long_text.size(); at += 99991) long_text[at] = at % 2 ? '"' : '\x01';
    const std::vector<Value> documents = {
        obj({{"large", long_array(400000)}}),
        arr({u(0), obj({{"x", obj({{"w", s("v")}, {"y", long_array(300000)}})}}), u(1)}),
        arr({s(long_text), s("after")}),
        obj({{"items", arr({s(std::string(3u << 20, '\n')), long_array(100000), s(long_text)})}}),
        long_array(100),
        s(long_text),
    };
    for (const Value& document : documents) {
        for (const JsonStyle style : {JsonStyle::compact, JsonStyle::pretty}) {
            std::string whole;
            append_json(whole, document, style);
            for (const bool threads : {false, true}) {
                CollectedPieces pieces;
                std::string out;
                // Pieces are handed over only if the output already has enough capacity, so the
                // reservation must come before the write. The capacity is then measured, since
                // reserve may give more than was asked for.
                out.reserve(RawOutput::kLeastPieceCapacity);
                const size_t room = out.capacity();
                append_json_document(out, document, style, {.threads = threads, .pieces = &pieces});
                // The sink doesn't get the whole text: the last part stays in the output and has
                // to be joined on after the pieces.
                EXPECT_TRUE(pieces.text + out == whole)
                    << whole.size() << " bytes, " << (threads ? "two threads" : "one");
                // A document that is a bare scalar must still give the right text, but its
                // capacity and piece count aren't held to the checks below.
                if (!document.is_array() && !document.is_object()) continue;
                EXPECT_EQ(out.capacity(), room)
                    << whole.size() << " bytes, " << (threads ? "two threads" : "one");
                // Shorter texts may stay in the output entirely, so only those over twice the
                // least capacity must arrive in more than one piece.
                if (whole.size() > 2 * RawOutput::kLeastPieceCapacity) {
                    EXPECT_GT(pieces.count, 1u);
                }
            }
        }
    }
}

// Without the room pieces need, the text stays whole in the output.
TEST(JsonWriter, DocumentInPiecesNeedsItsRoom) {
    const Value document = obj({{"large", long_array(400000)}});
    std::string whole;
    append_json(whole, document, JsonStyle::compact);
    CollectedPieces pieces;
    // Nothing is reserved here, unlike in the test above, so the sink must stay unused even though
    // one is passed.
    std::string out;
    append_json_document(out, document, JsonStyle::compact, {.threads = true, .pieces = &pieces});
    EXPECT_EQ(pieces.count, 0u);
    EXPECT_TRUE(out == whole);
}

TEST(JsonWriter, PrettyLayout) {
    // An empty container stays on its line as [] or {} in the pretty style, at any depth, and no
    // newline follows the last bracket.
    EXPECT_EQ(write_json(obj({{"k", arr({})}}), JsonStyle::pretty), "{\n  \"k\": []\n}");
    Value v = obj({{"a", arr({u(1), obj({{"x", null()}}), arr({})})}, {"b", obj({})}});
    EXPECT_EQ(write_json(v, JsonStyle::pretty),
              "{\n"
              "  \"a\": [\n"
              "    1,\n"
              "    {\n"
              "      \"x\": null\n"
              "    },\n"
              "    []\n"
              "  ],\n"
              "  \"b\": {}\n"
              "}");
}

// Random documents with every scalar kind at its edges, strings of awkward characters and nesting
// up to the reader's limit of 127 open containers.
class RandomJson {
public:
    explicit RandomJson(uint64_t seed) : rng_(seed) {}

    // depth is the number of containers already open around the value. From 126 on, only the seven
    // scalar choices can be drawn, so a generated document has at most 126 open containers. A
    // value has on average a third of a child, so documents end quickly and rarely get deep;
    // deepest() covers the limit itself.
    Value value(int depth) {
        switch (pick(depth >= 126 ? 7 : 9)) {
            case 0:
                return null();
            case 1:
                return b(pick(2) == 0);
            case 2:
                return u(pick(2) ? rng_() : static_cast<uint64_t>(pick(10)));
            case 3:
                // The shifted number lies between 0 and 2^63 - 1, so the result runs from -1 down
                // to the smallest signed 64-bit value without overflowing and is never zero.
                return i(-static_cast<int64_t>(rng_() >> 1) - 1);
            case 4:
                return f(finite_double());
            case 5:
                // These are the floats most easily confused with integers: negative zero and whole
                // numbers from 0 to 999.
                return f(pick(2) ? -0.0 : static_cast<double>(pick(1000)));
            case 6:
                return s(text());
            case 7: {
                Array a;
                // The child count is drawn once, before the loop, and may be zero, so empty
                // containers occur too.
                for (int k = pick(4); k > 0; --k) a.push_back(value(depth + 1));
                return Value::array(std::move(a));
            }
            default: {
                Object o;
                // The compiler chooses which argument draws its random numbers first, so one seed
                // may give different documents on different compilers. Keys can repeat, and the
                // object as it stands after the inserts is what the text is compared with.
                for (int k = pick(4); k > 0; --k) o.insert(text(), value(depth + 1));
                return Value::object(std::move(o));
            }
        }
    }

    // A chain of single-element containers exactly as deep as the reader allows.
    Value deepest() {
        Value v = s(text());
        // Built from the inside out around one string, with objects at even steps and arrays at
        // odd ones: 64 objects and 63 arrays, the outermost being an object.
        for (int depth = 0; depth < 127; ++depth) {
            if (depth % 2) {
                Array a;
                a.push_back(std::move(v));
                v = Value::array(std::move(a));
            } else {
                Object o;
                o.insert(text(), std::move(v));
                v = Value::object(std::move(o));
            }
        }
        return v;
    }

private:
    // Gives 0 to n - 1, so n must be positive; zero would divide by zero.
    int pick(int n) { return static_cast<int>(rng_() % static_cast<uint64_t>(n)); }

    // Any bit pattern may come up, including subnormal numbers and extreme exponents. Infinities
    // and NaN are drawn again, because JSON has no number to write for them and the value couldn't
    // come back.
    double finite_double() {
        double d;
        do {
            uint64_t bits = rng_();
            std::memcpy(&d, &bits, sizeof d);
        } while (!std::isfinite(d));
        return d;
    }

    std::string text() {
        static const char* const pieces[] = {"a",
                                             "\"",
                                             "\\",
                                             "/",
                                             "\b",
                                             "\f",
                                             "\n",
                                             "\r",
                                             "\t",
                                             "\x01",
                                             "\x1F",
                                             "\x7F",
                                             "\xC3\xA9",
                                             "\xE2\x80\xA8",
                                             "\xF0\x9F\x98\x80",
                                             "\\u0041",
                                             " ",
                                             "{",
                                             "]"};
        std::string t;
        // A zero byte can't be one of the pieces, since appending a C string stops at it, so it is
        // added separately at the front.
        if (pick(8) == 0) t.push_back('\0');
        for (int k = pick(5); k > 0; --k) t += pieces[pick(static_cast<int>(std::size(pieces)))];
        return t;
    }

    std::mt19937_64 rng_;
};

TEST(JsonWriter, WrittenTextReadsBackAsTheSameValue) {
    // The seed is fixed, so a failing document comes up again on the next run of the same build.
    RandomJson gen(20261214);
    std::vector<Value> documents;
    for (int round = 0; round < 1500; ++round) documents.push_back(gen.value(0));
    documents.push_back(gen.deepest());
    for (const Value& original : documents) {
        for (JsonStyle style : {JsonStyle::compact, JsonStyle::pretty}) {
            const std::string text = write_json(original, style);
            auto back = read_json(text);
            // The read must be known to have succeeded before back.value() is used below; the
            // error message is fetched only when the assertion fails.
            ASSERT_TRUE(back.ok()) << back.error().message << "\n" << text;
            ASSERT_EQ(back.value(), original) << text;
        }
    }
}

}  // namespace
}  // namespace velk
