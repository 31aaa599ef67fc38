#pragma once
// The JSON grammar over one buffer, walked once whatever is made of it: every value built, only
// the places a selection routes to built (placeholders elsewhere), or nothing built, only checked.
// Every check is made the same way in each walk.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "document/value.h"
#include "formats/format.h"
#include "formats/json/array_splitter.h"
#include "formats/json/block_index.h"
#include "select/pluck.h"
#include "select/route.h"
#include "select/selection.h"
#include "select/tree_builder.h"
#include "text/position.h"
#include "text/text_feed.h"

namespace velk::json {

class Parser {
public:
    // `builder` holds the buffers containers are collected in; NDJSON keeps one across lines.
    // With a `feed`, `text` is what has arrived so far, and the rest is waited for where white
    // space runs into its end; a failure may then be one of a text cut short.
    Parser(std::string_view text, TreeBuilder& builder, TextFeed* feed = nullptr);

    // One JSON text with optional surrounding white space. Without a selection, everything is built.
    bool read_text(Value& out, const Selection* selection);
    bool validate_text();

    // After a failed read: the description with its " at line L column C" suffix. Only for a
    // text that stayed where it was: once a feed moved it, the bytes before are gone.
    FormatError failure() const;
    // After a failed read: the description and the count of bytes of the whole text up to the
    // failing place, counted across every move of the feed's window.
    FailureRecord failure_record() const { return {failure_description_, failure_index_}; }
    bool text_moved() const { return moved_bytes_ != 0; }

    // The bytes after the text up to `readable_end` may be read, never judged: the text's last
    // block is then indexed where it stands instead of in a padded copy (NDJSON lines of a piece).
    // Not for a text that arrives through a feed.
    void may_read_up_to(const char* readable_end) {
        if (feed_ == nullptr && readable_end > end_) readable_end_ = readable_end;
    }

    // From now on the members a route keeps are not built into their objects but read into
    // `pluck`, for a selection of one chain of keys; the objects along the route stay empty.
    void pluck_into(Pluck& pluck) { pluck_ = &pluck; }

    // Large arrays along a route that reads every element alike are offered to `splitter`.
    void split_arrays_with(ArraySplitter* splitter) { splitter_ = splitter; }

    // Elements of an array, as `json::read_elements` tells, from p_ on at nesting `depth`.
    ElementRun elements_until(bool after_separator, const char* stop, int depth, const Route& route,
                              std::vector<Value>& items);

private:
    // What a walk makes of the values it passes: all of them, what the route wants, or nothing.
    enum class Walk : uint8_t { Build, Route, Check };

    // Failures. The index counts the bytes up to and including the one the failure was found at;
    // the end of the text counts as the position just after its last byte.
    bool fail_at(const char* byte, const char* description);
    bool fail_at_end(const char* description);

    // Compact text has no white space between tokens: that case costs one comparison inline.
    void skip_white_space() {
        if (p_ != end_ && static_cast<unsigned char>(*p_) > ' ') return;
        skip_white_space_run();
    }
    void skip_white_space_run();
    // At the end of what has arrived: waits for more and skips on through white space.
    void skip_into_arriving_text();
    // The feed moved the text: the bytes before `begin` are counted as gone.
    void text_moved_to(const char* begin);
    // The text is now [begin, end), whose first byte is byte `offset` of the whole text.
    void text_placed_at(size_t offset, const char* begin, const char* end);

    // A value starting at a byte that is not white space, before the end. A check builds nothing
    // (`out` is null); building and routing fill `out`.
    template <Walk W>
    bool value(Value* out, const Route& route);
    // The walk the route asks for; an unwanted value is checked and leaves a placeholder.
    bool routed_value(Value& out, const Route& route);
    template <Walk W>
    bool array(Value* out, const Route& route);
    template <Walk W>
    bool object(Value* out, const Route& route);

    template <class Element>
    bool array_elements(Element&& element);
    // The elements after the one numbered `index - 1`, from the white space after it on.
    template <class Element>
    bool elements_after(uint64_t index, Element&& element);
    // The elements of an array along `route`, p_ on its first element, into `items`: offered to
    // the splitter first, which may read some and move the text on to the separator after them.
    bool routed_elements(const Route& route, std::vector<Value>& items);
    template <bool kAfterMember = false, class Member>
    bool object_members(Member&& member);
    // A member of an object along `route`, from its key's quote; `members` gets it when the
    // route keeps it.
    bool routed_member(std::vector<Object::Member>& members, const Route& route);
    // The members of an object along `route` after one just read, into the level's members,
    // and the object made of them.
    bool rest_of_routed_object(Value& out, const Route& route);
    // The value of a member the route keeps, from its first byte: built into `members` under
    // `key`, or read into the pluck.
    bool kept_member(std::vector<Object::Member>& members, std::string_view key, const Route& child);
    bool plucked_value(const Route& child);
    // A valid string from its opening quote to `end`, just past its closing one, at the end of
    // the chain: kept as it stands when the writer writes it back the same, else decoded.
    bool plucked_string(const char* quote, const char* end);
    static bool writes_back_as_it_stands(std::string_view json_string);
    bool member_colon();

    // Checks the array or object under p_ on the structural index instead of byte by byte; true
    // with p_ past it when it is valid. False, with p_ left where it was, when it is not or when
    // the index walk cannot tell: the byte-by-byte walk then finds the same failure.
    bool indexed_check();
    // A bare word or number at `at` on the index: true with p_ past it when the byte-by-byte walk
    // reads it the same and it ends where the index says it does.
    bool word_on_index(const char* at);
    // The walk of the grammar on the index through the tokens of the chunk.
    class TokenCursor;
    // The array or object whose opening bracket is the cursor's token, checked on the index: true
    // with the cursor at its closing bracket when it is valid; false when it is not or when the
    // walk on the index cannot tell.
    bool container_on_cursor(TokenCursor& c);
    // How a walk on the index ended: with p_ past the value, at a failure the byte-by-byte walk
    // reports the same, or giving up, with p_ where it was and nothing built, for that walk.
    enum class IndexedWalk : uint8_t { Done, Failed, GaveUp };
    // The object under p_ along `route`, entered already: its keys are read at their tokens,
    // the members the route does not keep are checked on the index, and those it keeps are read
    // by the walk the route asks for. When the text moves on to another window while a kept
    // value is read, the rest of the object is read byte by byte.
    IndexedWalk routed_object_on_index(Value& out, const Route& route);
    // The walk itself, made apart for a read into a pluck, so that the other keeps its own code.
    template <bool kPluck>
    IndexedWalk routed_object_walk(Value& out, const Route& route);
    // Indexes the blocks from `from` on into the chunk, carrying `carry` in; the last bytes of
    // the text are padded with white space, which holds no token. Text still arriving is waited
    // for until a whole block is there. False at the end of the text.
    bool index_chunk(const char* from, IndexCarry carry);
    // Text still arriving: waits until a whole block from `from` on is there, or the text is whole.
    void wait_for_block(const char* from);
    // Whether the container under p_ is checked on the index first, and that check, falling back
    // to the byte-by-byte walk.
    bool worth_indexing() const {
        // Within the last block of a text the index is of a padded copy, which costs more than
        // the few bytes left save; the containers of an NDJSON line are checked on the index.
        return index_blocks_ != nullptr && end_ - p_ >= kShortestIndexedText;
    }
    bool check_on_index(const Route& route);

    bool enter_container();
    void leave_container() { --depth_; }

    // A string's text: the bytes between its quotes, or, when it has escapes, its text decoded
    // into `decoded_`, valid until the next string.
    bool string_text(std::string_view& text);
    // Strings start at the opening quote; `out` receives the decoded text when decoding.
    template <bool Decode>
    bool string(std::string* out);
    bool check_string();
    template <bool Decode>
    bool escape(std::string* out);
    template <bool Decode>
    bool unicode_escape(std::string* out);
    bool hex_quad(unsigned& code_unit);

    // Numbers start at the minus sign or first digit; `out` is null when only validating.
    bool number(Number* out);
    bool literal(const char* word, size_t length);

    // At most this many arrays and objects may be open at once.
    static constexpr int kMaxOpenContainers = 127;
    // Texts shorter than this, from the container on, are checked byte by byte.
    static constexpr ptrdiff_t kShortestIndexedText = static_cast<ptrdiff_t>(kBlockBytes);

    const char* begin_;
    const char* end_;
    const char* p_;
    int depth_ = 0;
    size_t failure_index_ = 0;
    // The bytes of the text before begin_ that the feed has taken back.
    size_t moved_bytes_ = 0;
    // A key read in place while the colon after it is looked for: before a wait there, which
    // may let the feed reuse the text, the key is copied out.
    std::string_view* held_key_ = nullptr;
    const char* failure_description_ = "";
    TreeBuilder& builder_;
    TextFeed* feed_;  // null once the whole text is there
    ArraySplitter* splitter_ = nullptr;
    // Null when containers are checked byte by byte: when no index is computed, and inside a
    // container the index walk gave up on, so a failure deep down is not searched for again at
    // every level above it.
    IndexBlocks index_blocks_;
    // The index of the text from chunk_begin_ on, kept from one check to the next: containers
    // checked one after another within it are not indexed again. It was begun at the first byte
    // of a container, outside any string, and goes on block after block, so its state at any
    // byte the walk reaches is that byte's true one. Null when there is none (the text moved).
    static constexpr size_t kChunkBlocks = 64;
    const char* chunk_begin_ = nullptr;
    size_t chunk_blocks_ = 0;
    // The end of the text when the chunk was indexed: a chunk whose last block was padded is
    // only right while the text ends there.
    const char* chunk_text_end_ = nullptr;
    IndexCarry chunk_carry_;  // the state after the chunk's last block
    // Null, or the end of the readable bytes after the text: the chunk's last block may then hold
    // tokens after the end of the text, which the walks leave out.
    const char* readable_end_ = nullptr;
    Pluck* pluck_ = nullptr;
    BlockIndex chunk_[kChunkBlocks];
    std::string decoded_;
};

}  // namespace velk::json
