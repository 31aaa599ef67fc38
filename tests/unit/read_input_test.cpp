/*
 * Checks the ways an input can be read: as one whole text, as pieces that end at line feeds, and
 * as a text that is parsed while it arrives. `read_input` is tested against literal bytes and
 * messages first, then serves as the reference that `ArrivingInput` must match in text and error
 * wording; `LinePieces` is held to the same messages. The fixture gives each test a fresh
 * directory, and its helpers run a read with descriptor 0 replaced by a file or a pipe. Standard
 * input and the working directory belong to the whole process, so a test that changes either puts
 * it back before it checks the result.
 */
#include "input/read_input.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "formats/json/json.h"
#include "input/arriving_input.h"
#include "text/utf8.h"

namespace velk {
namespace {

// One path and the format expected from its name alone; no file is opened, and `std::nullopt`
// means the name gives no format.
struct ExtensionCase {
    const char* path;
    std::optional<InputFormat> format;
};

TEST(FormatFromExtension, LastComponentExtensionTable) {
    // The extension is what follows the last dot of the last component: "archive.tar.json" gives
    // json and "a.json.bak" gives nothing. A dot that starts the name does not count, so ".json"
    // has no extension, while in "..json" the second dot does count. A trailing "/" or "/." is
    // ignored, but ".." is a component of its own.
    const ExtensionCase cases[] = {
        {"a.json", InputFormat::json},
        {"dir/A.JSON", InputFormat::json},
        {"x.Json", InputFormat::json},
        {"a.yaml", InputFormat::yaml},
        {"a.yml", InputFormat::yaml},
        {"a.YML", InputFormat::yaml},
        {"a.toml", InputFormat::toml},
        {"a.jsonl", InputFormat::ndjson},
        {"a.ndjson", InputFormat::ndjson},
        {"archive.tar.json", InputFormat::json},
        {"..json", InputFormat::json},
        {"dir.json/", InputFormat::json},
        {"dir.json/.", InputFormat::json},
        {"a.txt", std::nullopt},
        {"json", std::nullopt},
        {".json", std::nullopt},
        {"dir/.json", std::nullopt},
        {"a.", std::nullopt},
        {"..", std::nullopt},
        {"a.json/..", std::nullopt},
        {".", std::nullopt},
        {"", std::nullopt},
        {"/", std::nullopt},
        {"-", std::nullopt},
        {"a.json.bak", std::nullopt},
        {"a.js\xC3\xB6n", std::nullopt},
        {"a.\xFF", std::nullopt},
        {"a.j\xC5\xBFon", std::nullopt},  // only ASCII letters are lowered
        {"x.json/y", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_from_extension(c.path), c.format) << "path: " << c.path;
    }
}

// Owns a temporary directory for the length of one test, along with the helpers that fill it and
// redirect standard input.
class ReadInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        // `mkdtemp` replaces the X's in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/velk_read_input_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // The directory goes with everything in it, so tests need not delete the files they write.
        std::string command = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    // Writes `bytes` exactly, embedded line feeds and invalid UTF-8 included, and returns the full
    // path. A second call with the same name replaces the content, which the loops that reuse
    // "f.json" rely on.
    std::string write_file(const std::string& name, const std::string& bytes) {
        std::string path = dir_ + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        // A fatal assertion needs a function that returns void, so the helpers that return values
        // use the EXPECT forms.
        EXPECT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return path;
    }

    // Runs `read` with standard input replaced by `fd`.
    template <class Read>
    static auto with_stdin(int fd, Read read) {
        // The duplicate keeps the original standard input open while `dup2` puts `fd` in its
        // place; without it there would be nothing to restore. `fd` itself stays the caller's to
        // close.
        int saved = dup(STDIN_FILENO);
        dup2(fd, STDIN_FILENO);
        auto result = read();
        dup2(saved, STDIN_FILENO);
        close(saved);
        return result;
    }

    // Runs `read` with standard input a pipe that another thread fills with `content`.
    template <class Read>
    static auto with_stdin_piped(const std::string& content, Read read) {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        // A pipe holds a limited amount, so writing a large `content` before reading would block
        // for good. For the same reason `read` must drain any content larger than the pipe, or the
        // join below never returns.
        std::thread writer([&] {
            size_t done = 0;
            while (done < content.size()) {
                // `write` may take fewer bytes than asked, so the loop goes on from what was
                // accepted.
                ssize_t n = write(fds[1], content.data() + done, content.size() - done);
                if (n <= 0) break;
                done += static_cast<size_t>(n);
            }
            // The reader sees end of input only once the write end is closed.
            close(fds[1]);
        });
        auto result = with_stdin(fds[0], read);
        // The writer is joined before the read end is closed, since a write to a pipe with no
        // reader raises SIGPIPE.
        writer.join();
        close(fds[0]);
        return result;
    }

    // `std::nullopt` selects standard input; a static function can be handed to the helpers as a
    // plain callable.
    static Result<InputText> read_stdin() { return read_input(std::nullopt); }

    std::string dir_;
};

TEST_F(ReadInputTest, ReadsNamedFiles) {
    // The cases cover an empty file, a large one and one that ends in a two-byte character.
    const std::string big(300000, 'x');
    for (const std::string& content :
         {std::string("{\"a\": 1}\n"), std::string(), big, std::string("caf\xC3\xA9")}) {
        auto text = read_input(write_file("f.json", content));
        ASSERT_TRUE(text) << message_text(text.error());
        EXPECT_EQ(text.value().view(), content);
    }
}

TEST_F(ReadInputTest, DashIsAFileName) {
    write_file("-", "[1]");
    char* previous = getcwd(nullptr, 0);
    // The name has to be exactly "-" and not a path that ends in it, so the test moves into the
    // directory. It moves back before checking the text, so a failed check does not leave later
    // tests in a directory that is gone.
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    auto text = read_input(std::string("-"));
    ASSERT_EQ(chdir(previous), 0);
    std::free(previous);
    ASSERT_TRUE(text);
    EXPECT_EQ(text.value().view(), "[1]");
}

TEST_F(ReadInputTest, FailuresCarryTheSystemText) {
    struct Case {
        std::string path;
        const char* message;
    };
    // 0xC3 opens a two-byte sequence, but 0x28 is "(" and cannot continue it.
    const std::string invalid = write_file("bad.json", "[\"\xC3\x28\"]");
    const Case cases[] = {
        {dir_ + "/missing.json", "could not read input: No such file or directory (os error 2)"},
        {dir_, "could not read input: Is a directory (os error 21)"},
        {invalid, "could not read input: stream did not contain valid UTF-8"},
    };
    for (const auto& c : cases) {
        auto text = read_input(c.path);
        ASSERT_FALSE(text) << c.path;
        EXPECT_EQ(text.error().kind, ErrorKind::io);
        EXPECT_EQ(message_text(text.error()), c.message);
    }
}

TEST_F(ReadInputTest, StandardInputFromARegularFileStartsAtItsOffset) {
    const std::string path = write_file("in.json", "skip{\"k\":true}");
    int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // The offset belongs to the open file, which `dup2` shares, so descriptor 0 also starts at
    // byte 4, just after "skip".
    ASSERT_EQ(lseek(fd, 4, SEEK_SET), 4);
    auto text = with_stdin(fd, read_stdin);
    close(fd);
    ASSERT_TRUE(text);
    EXPECT_EQ(text.value().view(), "{\"k\":true}");
}

TEST_F(ReadInputTest, StandardInputFromAPipeOfAnySize) {
    // The sizes run from an immediate end of input to one far beyond what a pipe holds, which
    // takes many reads.
    for (size_t size : {size_t{0}, size_t{10}, size_t{65536}, size_t{3'000'000}}) {
        std::string content(size, 'a');
        // Digits at every 997th byte, such as '0' at 0, '7' at 997 and '4' at 1994, make lost or
        // swapped stretches show up in a text that is otherwise uniform.
        for (size_t i = 0; i < size; i += 997) content[i] = static_cast<char>('0' + i % 10);
        auto text = with_stdin_piped(content, read_stdin);
        ASSERT_TRUE(text);
        // Comparing inside EXPECT_TRUE keeps megabytes of text out of a failure message.
        EXPECT_TRUE(text.value().view() == content) << "size " << size;
    }
}

TEST_F(ReadInputTest, JsonThatFailsAtItsFirstByteStillChecksAllOfTheRestForUtf8) {
    // Reads ask for 4 MiB at a time; the cases put a two-byte character across that boundary.
    const size_t chunk = size_t{4} << 20;
    // Three bytes and `chunk - 4` more make `chunk - 1`, so a 0xC3 appended here is the last byte
    // of the first 4 MiB and its second byte is the first of the next. The "x" is where JSON
    // parsing fails.
    const std::string head = "  x" + std::string(chunk - 4, 'a');
    const struct {
        std::string content;
        bool valid;
    } cases[] = {
        {head + "\xC3\xA9" + std::string(1000, 'b'), true},
        {head + "\xC3(" + std::string(1000, 'b'), false},
        {head + std::string(3 * chunk, 'b') + "\xFF", false},
        {head + std::string(3 * chunk, 'b') + "\xE2\x82", false},
        {"\xFF" + std::string(10, ' '), false},
    };
    for (const auto& c : cases) {
        auto text = read_input(write_file("f.json", c.content), true);
        ASSERT_EQ(text.ok(), c.valid) << c.content.size();
        if (!c.valid) {
            EXPECT_EQ(message_text(text.error()), "could not read input: stream did not contain valid UTF-8");
            continue;
        }
        // What is kept is a prefix of the input, long enough to fail the same way.
        EXPECT_EQ(text.value().view(), std::string_view(c.content).substr(0, text.value().view().size()));
        // The "x" is the third byte, so a shorter prefix would be only spaces and would fail
        // differently.
        EXPECT_GE(text.value().view().size(), 3u);
        EXPECT_LE(text.value().view().size(), chunk);
        // Without the JSON hint everything is kept.
        auto whole = read_input(write_file("f.json", c.content));
        ASSERT_TRUE(whole.ok());
        EXPECT_EQ(whole.value().view().size(), c.content.size());
    }
}

// All the pieces of an input read with `LinePieces`, or the failure's text.
struct PiecesRead {
    // Copies of the pieces in order; after a failure, those handed out before it.
    std::vector<std::string> pieces;
    // Empty when the input was read to its end.
    std::string failure;
};

// Drains an opened input. A failure to open and a failure in a later `next` both end up in
// `failure`, so callers need not know at which step an error appears.
PiecesRead read_pieces(Result<LinePieces> opened) {
    PiecesRead read;
    if (!opened) {
        read.failure = message_text(opened.error());
        return read;
    }
    GrowingBuffer buffers[2];
    for (size_t i = 0;; ++i) {
        // The two buffers take turns, so each call fills a different one from the call before.
        Result<std::string_view> piece = opened.value().next(buffers[i % 2]);
        if (!piece) {
            read.failure = message_text(piece.error());
            return read;
        }
        // An empty piece marks the end of the input, which is why no piece before it may be empty.
        if (piece.value().empty()) return read;
        // The view is copied into a string before its buffer comes round again.
        read.pieces.emplace_back(piece.value());
    }
}

TEST_F(ReadInputTest, LinePiecesCutAtLineFeedsAndLoseNothing) {
    const std::string long_line = std::string(70000, 'x') + "\n";
    const std::string cases[] = {
        "",
        "a",
        "\n",
        "a\nb\n",
        "a\r\nb",
        "{\"k\":1}\n{\"k\":2}\n\n{\"k\":3}",
        "caf\xC3\xA9\nna\xC3\xAFve\n",
        "short\n" + long_line + "tail",
        long_line + long_line,
    };
    // The piece size is not an upper bound: the 70,001-byte line has to come out in one piece even
    // at size 1, because a cut is allowed only after a line feed.
    for (size_t piece_size : {size_t{1}, size_t{5}, size_t{64}, LinePieces::kPieceSize}) {
        for (const std::string& content : cases) {
            SCOPED_TRACE(std::to_string(piece_size) + " | " + content.substr(0, 40));
            PiecesRead read = read_pieces(LinePieces::open(write_file("p.ndjson", content), piece_size));
            ASSERT_EQ(read.failure, "");
            std::string joined;
            for (size_t i = 0; i < read.pieces.size(); ++i) {
                EXPECT_FALSE(read.pieces[i].empty());
                // Every piece but the last ends a line.
                if (i + 1 < read.pieces.size()) {
                    EXPECT_EQ(read.pieces[i].back(), '\n');
                }
                joined += read.pieces[i];
            }
            EXPECT_EQ(joined, content);
        }
    }
}

TEST_F(ReadInputTest, LinePiecesFailLikeAWholeRead) {
    // The fault sits 202 bytes in, after two good lines, so small pieces can be handed out before
    // it is met. The other two texts put it in the first byte and in a three-byte sequence cut off
    // by the end of the file.
    const std::string invalid_late = std::string(100, 'a') + "\n" + std::string(100, 'b') + "\n\xC3(\n";
    const std::string invalid_early = "\xFF\n" + std::string(300, 'c') + "\n";
    const std::string cut_sequence = "ok\n\xE2\x82";
    const struct {
        std::string path;
        const char* message;
    } cases[] = {
        {dir_ + "/missing.ndjson", "could not read input: No such file or directory (os error 2)"},
        {dir_, "could not read input: Is a directory (os error 21)"},
        {write_file("late.ndjson", invalid_late), "could not read input: stream did not contain valid UTF-8"},
        {write_file("early.ndjson", invalid_early),
         "could not read input: stream did not contain valid UTF-8"},
        {write_file("cut.ndjson", cut_sequence), "could not read input: stream did not contain valid UTF-8"},
    };
    for (const auto& c : cases) {
        for (size_t piece_size : {size_t{1}, size_t{64}, LinePieces::kPieceSize}) {
            SCOPED_TRACE(c.path + " | " + std::to_string(piece_size));
            PiecesRead read = read_pieces(LinePieces::open(c.path, piece_size));
            EXPECT_EQ(read.failure, c.message);
            // Nothing of a text that is not UTF-8 is handed out beyond what comes before the fault.
            for (const std::string& piece : read.pieces) EXPECT_TRUE(is_valid_utf8(piece));
        }
    }
}

TEST_F(ReadInputTest, LinePiecesFromAPipe) {
    std::string content;
    // About 2.5 MB of lines, many times the 100,000-byte piece size asked for below.
    for (int i = 0; i < 200000; ++i) content += "{\"n\":" + std::to_string(i) + "}\n";
    // Opening and draining both happen inside the lambda, while standard input is still the pipe.
    PiecesRead read =
        with_stdin_piped(content, [] { return read_pieces(LinePieces::open(std::nullopt, 100000)); });
    ASSERT_EQ(read.failure, "");
    std::string joined;
    for (const std::string& piece : read.pieces) joined += piece;
    EXPECT_TRUE(joined == content);
    EXPECT_GT(read.pieces.size(), 1u);
}

// A file read on a second thread while the JSON reader parses what has arrived, or read piece by
// piece as the reader asks, ends like a whole read: the same text or the same failure, and the
// document the whole text gives. Pieces of a few bytes put every edge of a piece inside sequences
// and tokens.
TEST_F(ReadInputTest, ArrivingInputEndsLikeAWholeRead) {
    // The texts mix valid documents, input with only white space, an array cut short, text that is
    // not JSON from its first byte, and invalid UTF-8 both inside a string and after the JSON has
    // already failed.
    const std::string contents[] = {
        "{\n  \"a\": [1,\n    2.5],\n  \"b\": \"caf\xC3\xA9 \xE2\x82\xAC\"\n}\n",
        "\n\n  \n",
        "caf\xC3\xA9",
        "[1,\n\"\xC3\x28\"\n]\n",
        "[\n\"" + std::string(100, 'x') + "\xFF\"]",
        "  x\n" + std::string(50, 'y') + "\n\xFF",
        "  x\n" + std::string(50, 'y'),
        " \t\r\n \xC3\xA9\n[1]",
        "[1,\n2\n",
        "{\"k\":\ntrue}",
    };
    for (const std::string& content : contents) {
        const std::string path = write_file("f.json", content);
        // The reference is read with the JSON hint, so it too may keep only a prefix of a text
        // that fails early.
        auto whole = read_input(path, true);
        for (size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, ArrivingInput::kPieceSize})
            for (const Arrival how : {Arrival::on_thread, Arrival::on_demand}) {
                SCOPED_TRACE(testing::Message()
                             << content << " in pieces of " << piece
                             << (how == Arrival::on_demand ? ", on demand" : ", on a thread"));
                // A minimum size of 0 lets even these tiny files through.
                auto opened = ArrivingInput::open(path, 0, piece, how);
                ASSERT_TRUE(opened);
                ASSERT_NE(opened.value(), nullptr);
                ArrivingInput& input = *opened.value();
                std::optional<Value> document = read_arriving_json(input.arrived_so_far(), input, nullptr);
                // `finish` comes after the parse and decides the outcome: invalid UTF-8 is
                // reported here even where the parser gave up earlier.
                auto text = input.finish();
                ASSERT_EQ(text.ok(), whole.ok());
                if (!whole) {
                    EXPECT_EQ(message_text(text.error()), message_text(whole.error()));
                    continue;
                }
                EXPECT_TRUE(input.fed_whole());
                // A text whose first bytes fail a JSON read is kept only that far.
                EXPECT_TRUE(whole.value().view().starts_with(text.value()));
                auto reread = read_json(text.value());
                auto expected = read_json(whole.value().view());
                ASSERT_EQ(reread.ok(), expected.ok());
                // The parse during arrival gives a document exactly when the whole text is valid
                // JSON; otherwise the error comes from reading the kept text again.
                ASSERT_EQ(document.has_value(), expected.ok());
                if (document) {
                    EXPECT_EQ(*document, expected.value());
                } else {
                    EXPECT_EQ(reread.error().message, expected.error().message);
                }
            }
    }
}

TEST_F(ReadInputTest, ArrivingInputOnlyForRegularFilesWorthAThread) {
    const std::string path = write_file("small.json", "[1]\n");
    // The file has four bytes, one below the minimum of 5. A null value in a successful result
    // means this way of reading does not apply, which is distinct from an error.
    auto small = ArrivingInput::open(path, 5);
    ASSERT_TRUE(small);
    EXPECT_EQ(small.value(), nullptr);
    auto piped = with_stdin_piped("[1]", [] { return ArrivingInput::open(std::nullopt, 0); });
    ASSERT_TRUE(piped);
    EXPECT_EQ(piped.value(), nullptr);
    auto empty = ArrivingInput::open(write_file("empty.json", ""), 0);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty.value(), nullptr);
    // Paths that cannot be read give an error and not a null value, worded as `read_input` words
    // it.
    for (const std::string& bad : {dir_ + "/missing.json", dir_}) {
        auto opened = ArrivingInput::open(bad, 0);
        auto whole = read_input(bad, true);
        ASSERT_FALSE(opened);
        ASSERT_FALSE(whole);
        EXPECT_EQ(message_text(opened.error()), message_text(whole.error()));
    }
    // Standard input redirected from a file is read from where it stands.
    const std::string offset_path = write_file("in.json", "skip{\"k\":\ntrue}");
    int fd = open(offset_path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(lseek(fd, 4, SEEK_SET), 4);
    auto text = with_stdin(fd, []() -> Result<std::string> {
        auto redirected = ArrivingInput::open(std::nullopt, 0, 3);
        if (!redirected) return std::move(redirected).error();
        // A null is turned into an error here so that the assertion after the redirection can
        // print it.
        if (redirected.value() == nullptr) return AppError::io("not read on a second thread");
        auto finished = redirected.value()->finish();
        if (!finished) return std::move(finished).error();
        // The text is copied because it must outlive `redirected`, which is gone once the lambda
        // returns.
        return std::string(finished.value());
    });
    close(fd);
    ASSERT_TRUE(text) << message_text(text.error());
    EXPECT_EQ(text.value(), "{\"k\":\ntrue}");
}

TEST_F(ReadInputTest, TextSurvivesMoves) {
    auto small = read_input(write_file("s.json", "[1]"));
    auto mapped = read_input(write_file("m.json", std::string(5000, ' ') + "1"));
    ASSERT_TRUE(small);
    ASSERT_TRUE(mapped);
    InputText a = std::move(small).value();
    InputText b = std::move(mapped).value();
    // `a` is emptied by one move and refilled by the next, so `c` must hold its text independently
    // of `a`, and `b` must read as empty after giving its text up.
    InputText c = std::move(a);
    a = std::move(b);
    EXPECT_EQ(c.view(), "[1]");
    EXPECT_EQ(a.view().size(), 5001u);
    EXPECT_TRUE(b.view().empty());
}

}  // namespace
}  // namespace velk
