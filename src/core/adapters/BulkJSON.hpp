#pragma once
// The quick reading of the managers' big JSON documents (Homebrew's formulae and casks, npm's and pip's
// lists): simdjson's on-demand parser walks the document once and only the members a reader asks for are
// decoded, straight into its records.
//
// The quick reader is an optimisation, never a second opinion. It reads the plain form the managers print
// (members named exactly in snake case, each once, of the expected types). Whenever it meets anything else
// (a syntax error, invalid UTF-8, a wrong type, a missing field, a member spelled in another case, a repeated
// member) it gives up and the caller's reference reader (ParseSupport and nlohmann) reads the document again:
// that reader alone decides about errors, so their texts stay the same.
//
// simdjson reads up to SIMDJSON_PADDING bytes past the end of the text. A child's collected output arrives
// with that room already allocated (OutputRoom.hpp); other text is copied into a padded buffer first.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The system's library is built with threads enabled, which changes the parser's layout: the header must
// see the same setting (CMake links the library file only, without its compile definitions).
#ifndef SIMDJSON_THREADS_ENABLED
#define SIMDJSON_THREADS_ENABLED 1
#endif
#include <simdjson.h>

#include "core/platform/Memory.hpp"
#include "core/process/ChildProcess.hpp"
#include "core/process/OutputRoom.hpp"

namespace brindlewick::BulkJSON {

namespace od = simdjson::ondemand;

// Text and the number of bytes from its start that are allocated and may be read.
struct Input {
    std::string_view text;
    std::size_t allocated = 0;
};
// A std::string owns capacity() + 1 bytes (the terminator's place included).
inline Input of(const std::string& text) { return {text, text.capacity() + 1}; }
inline Input of(std::string_view text) { return {text, text.size()}; }

// Thrown by quick readers for a document they do not read themselves.
struct Unsure {};

// A member a reader wants: its name as the managers print it (snake case) and the field name the reference
// reader asks for (camel case; the same for one-word names).
struct Name {
    std::string_view printed;
    std::string_view field;
};

// A reader's wanted members, with what lets most other keys be passed over at once: bit n of
// `printedLengths` is set when a printed name is n bytes long, bit n of `fieldLetters` when a field name has n
// letters (63 and more share bit 63). Built once per object read.
struct Names {
    std::span<const Name> list;
    std::uint64_t printedLengths = 0;
    std::uint64_t fieldLetters = 0;

    static constexpr std::uint64_t bit(std::size_t n) { return std::uint64_t{1} << (n < 63 ? n : 63); }
    constexpr Names(std::span<const Name> names) : list(names) {
        for (const auto& name : names) {
            printedLengths |= bit(name.printed.size());
            fieldLetters |= bit(name.field.size());
        }
    }
    template <std::size_t N> constexpr Names(const Name (&names)[N]) : Names(std::span<const Name>(names)) {}
};

// The index in `names` of the member `key`, or -1 for a member nobody reads. Throws Unsure for a key that
// the reference reader could take for a wanted field in another spelling (the camel-case name itself, or the
// same letters with other underscores or case), because its choice among such spellings is its own.
int indexOf(std::string_view key, const Names& names);

// The first quote or backslash from `text` on, searched many bytes at a time: one must follow within the
// document, whose padding makes reading ahead of it safe.
const char* quoteOrBackslash(const char* text);

// The member's name as written (the managers never escape a character of a name; one that does is Unsure).
// Read where it lies in the document, without the copy an unescaped name needs.
inline std::string_view key(od::field& member) {
    const char* start = member.key().raw();
    const char* end = quoteOrBackslash(start);
    if (*end == '\\') throw Unsure{};
    return {start, static_cast<std::size_t>(end - start)};
}

// Walks a value nobody reads, so that it is checked as strictly as the reference reader checks everything:
// simdjson would otherwise skip it unchecked. Throws (simdjson_error or Unsure) for anything malformed.
void validate(od::value value);

// Calls body(index, value) for every member of `object` named in `names` whose value is not null, in the
// order of the document; every other member is validated. A member that appears twice throws Unsure. At most 64 names.
template <class Body> void forEachMember(od::object object, const Names& names, Body&& body) {
    std::uint64_t seen = 0;
    for (od::field member : object) {
        int index = indexOf(key(member), names);
        if (index < 0) {
            validate(member.value());
            continue;
        }
        std::uint64_t bit = std::uint64_t{1} << index;
        if (seen & bit) throw Unsure{};
        seen |= bit;
        od::value value = member.value();
        if (value.is_null()) continue;
        body(index, value);
    }
}

// A text, copied once from where it lies in the document (decoded here when it has escapes).
std::string string(od::value value);
std::vector<std::string> strings(od::value value);
// A whole number as the reference reader accepts it; anything else (2.5, out of range) is Unsure.
std::int64_t wholeNumber(od::value value);

// Makes the parser ready for a document of `length` bytes. For a big one, its index of the document's tokens
// (four bytes a token, megabytes of fresh memory written in one sweep) is put in large pages: taken page by
// page, that memory costs more than the parse itself.
void prepare(od::parser& parser, std::size_t length);

// Whether simdjson's library can be used. The tool itself opens it on the first big document (LazySimdjson.cpp:
// it would otherwise bring the shared C++ runtime into every start); everything else links it and gets true.
bool libraryReady();

// Runs `read` over the parsed document with `parser`. Nothing when the quick reader gave up (see above) or
// when anything but white space follows the value `read` consumed.
template <class Read>
auto readWith(od::parser& parser, Input input, Read&& read)
    -> std::optional<decltype(read(std::declval<od::document&>()))> {
    try {
        simdjson::padded_string copy;
        simdjson::padded_string_view view;
        if (input.allocated >= input.text.size() + simdjson::SIMDJSON_PADDING) {
            view = simdjson::padded_string_view(input.text.data(), input.text.size(), input.allocated);
        } else {
            copy = simdjson::padded_string(input.text);
            view = simdjson::padded_string_view(copy);
        }
        prepare(parser, view.length());
        od::document document = parser.iterate(view);
        auto result = read(document);
        // A location still in bounds after the value means more text follows it.
        if (document.current_location().error() == simdjson::SUCCESS) return std::nullopt;
        return result;
    } catch (const simdjson::simdjson_error&) {
        return std::nullopt;
    } catch (const Unsure&) {
        return std::nullopt;
    }
}

// Runs `read` over the parsed document. Nothing when the quick reader gave up (see above), when anything
// but white space follows the value `read` consumed, or when simdjson's library cannot be opened.
template <class Read>
auto tryRead(Input input, Read&& read) -> std::optional<decltype(read(std::declval<od::document&>()))> {
    if (!libraryReady()) return std::nullopt;
    od::parser parser;
    return readWith(parser, input, read);
}

// Where a long list of objects may be cut: before an element that begins with these two members, in this
// order (Homebrew's formulae begin with "name" and "full_name").
struct Cut {
    std::string_view first;
    std::string_view second;
};

// The text of a document `{"<list>": [e1, e2, …], …}` as it arrives, taken apart into pieces while it
// arrives, each made a whole document of the same shape where it lies: `{"<list>": [e1, …, ek]}`,
// `{"<list>": [ek+1, …, em]}`, …, the last one ending as the document ends. A piece's bytes are let go of once
// it has been read, so a long document never lies in memory whole, and neither does simdjson's index of it.
//
// A cut is the comma in `} , { "<first>" : "<text>" , "<second>"` (white space allowed between the tokens).
// In valid JSON these characters always lie outside strings: the quote before <first> follows `{` or white
// space, so it is never escaped, and inside a string it would end the string, leaving <first> outside one.
// A cut between the members of a deeper list makes its pieces unbalanced, so they do not read.
//
// A text that does not begin as `{"<list>": [` is kept whole; so is the rest of one after a piece that does
// not read.
class ListText {
  public:
    ListText(std::string_view list, Cut cut, std::size_t pieceSize);
    ListText(const ListText&) = delete;
    ListText& operator=(const ListText&) = delete;

    // Where the next bytes may go, at least `bytes` of them; took() says how many went there. (A child's
    // output is read straight into the text.)
    std::span<char> room(std::size_t bytes);
    void took(std::size_t bytes);
    void append(std::string_view bytes);
    // The next piece, when the text holds one of at least the piece size; the bytes of the piece returned
    // before are let go of first.
    std::optional<Input> nextPiece();
    // After the last bytes: the rest as the last piece (after pieces were let go of), or the whole text.
    Input rest();
    // When the piece returned last did not read, perhaps because its cut lies in a deeper list: the piece
    // that ends at the cut before, or nothing.
    std::optional<Input> retreat();
    // Whether the text is a list being cut (after its beginning was seen).
    bool cutting() const { return state_ == State::cutting; }
    std::size_t length() const { return used_; }
    // Room for this many bytes (and simdjson's) from the start.
    void reserve(std::size_t bytes);
    // Whether the whole text is still here: nothing was let go of.
    bool whole() const { return released_ == 0; }
    // Takes no more pieces (one did not read): the rest is kept, from the last cut that read on.
    void stopCutting();
    // The whole text, while whole(); taken away.
    std::string takeText() {
        text_.resize(used_);
        used_ = 0;
        return std::move(text_);
    }

    // The comma of the last cut in text[from, text.size()), or npos.
    static std::size_t lastCut(std::string_view text, std::size_t from, Cut cut);

  private:
    // Before the beginning is seen; taking pieces; keeping every byte from then on.
    enum class State { undecided, cutting, kept };
    void decide();
    void letGo();

    std::string list_;
    Cut cut_;
    std::size_t pieceSize_;
    std::string_view view() const { return {text_.data(), used_}; }

    State state_ = State::undecided;
    std::string text_;     // a store of bytes: the text is its first used_
    std::size_t used_ = 0;
    std::size_t prefix_ = 0;                  // the length of `{"<list>": [` at the start of text_
    std::size_t pending_ = std::string::npos; // the comma of the cut ending the piece returned last
    char saved_ = 0;                          // the byte after that comma, under the piece's `}`
    std::size_t released_ = 0;                // pieces let go of
};

// Reads the records of such a document while it arrives: `add` takes the next bytes (the child's output as
// it comes), `finish` the end. `readList(value, records)` reads the list's value (an array) into records.
//
// Every piece but the last must hold the list alone: its `]` written at the cut then closes the list itself,
// so the next piece begins among the list's elements. (A cut after the list's end, in a later member's list
// of such objects, would otherwise read that member's objects as elements.) The last piece, and a text kept
// whole, are read as the whole document would be: the list once, other members checked and left.
template <class Records, class ReadList> class ListReader : public OutputTarget {
  public:
    struct Outcome {
        // The records, as reading the whole text gives them.
        std::optional<Records> records;
        // Otherwise the whole text, for the reference reader; neither when the quick reader gave up on a
        // piece after earlier pieces were let go of (the document must then be read again).
        std::optional<std::string> text;
    };

    ListReader(std::string_view list, Cut cut, ReadList readList, std::size_t pieceSize = std::size_t{1} << 20)
        : list_(list), pieceSize_(pieceSize), text_(list, cut, pieceSize), readList_(std::move(readList)) {}

    // The next bytes, read straight into the text (a child's output), or copied there.
    std::span<char> room() override { return text_.room(std::size_t{64} << 10); }
    void took(std::size_t bytes) override {
        text_.took(bytes);
        taken();
    }
    void add(std::string_view bytes) {
        text_.append(bytes);
        taken();
    }

    Outcome finish() {
        Input rest = text_.rest();
        if (text_.whole()) {
            auto records = tryRead(rest, [this](od::document& document) { return readDocument(document, true); });
            if (records) return {std::move(records), std::nullopt};
            return {std::nullopt, text_.takeText()};
        }
        readPiece(rest, true);
        if (failed_) return {};
        // The pieces' records in one vector, moved once.
        std::size_t count = 0;
        for (const auto& part : parts_) count += part.size();
        Records records;
        records.reserve(count);
        for (auto& part : parts_)
            records.insert(records.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
        return {std::move(records), std::nullopt};
    }

  private:
    void taken() {
        // A list that grows past a quarter of a piece is a long one: what pieces need is made ready then, not
        // for the short lists most runs print.
        if (!parser_ && text_.cutting() && text_.length() >= pieceSize_ / 4) beginPieces();
        while (auto piece = text_.nextPiece()) readPiece(*piece, false);
    }

    // The list's records; with `whole`, other members are checked and left, else the list must be alone.
    Records readDocument(od::document& document, bool whole) {
        const Name names[] = {{list_, list_}};
        Records records;
        bool hasList = false;
        for (od::field member : document.get_object()) {
            int index = indexOf(key(member), names);
            if (index < 0) {
                if (!whole) throw Unsure{};
                validate(member.value());
                continue;
            }
            od::value value = member.value();
            // A repeated list, or none (null), is the reference reader's to judge.
            if (hasList || value.is_null()) throw Unsure{};
            readList_(value, records);
            hasList = true;
        }
        if (!hasList) throw Unsure{};
        return records;
    }

    // Once the text turns out to be a long list: the parser gets room for every piece (a piece is about the
    // piece size), then the heap's reserve goes to large pages for the records and the text's room (see
    // prepare), in this order, so that the parser's buffer for decoded strings stays out of it.
    void beginPieces() {
        if (!libraryReady()) return text_.stopCutting();
        parser_.emplace();
        if (parser_->allocate(2 * pieceSize_) != simdjson::SUCCESS) return text_.stopCutting();
        platform::adviseLargeHeap();
        text_.reserve(pieceSize_ + pieceSize_ / 4);
    }

    // A piece but the last that does not read may end at a cut in a deeper list: a few earlier cuts are
    // tried, then the rest is kept and read at the end. The last piece reads, or the document must be read
    // again.
    void readPiece(Input piece, bool last) {
        if (!parser_) { // pieces are only taken once beginPieces made the parser
            failed_ = true;
            return;
        }
        for (int tries = 0;; ++tries) {
            auto part =
                readWith(*parser_, piece, [&](od::document& document) { return readDocument(document, last); });
            if (part) {
                parts_.push_back(std::move(*part));
                return;
            }
            std::optional<Input> earlier;
            if (last) {
                failed_ = true;
                return;
            }
            if (tries < 4) earlier = text_.retreat();
            if (!earlier) return text_.stopCutting();
            piece = *earlier;
        }
    }

    std::string list_;
    std::size_t pieceSize_;
    ListText text_;
    ReadList readList_;
    std::optional<od::parser> parser_;
    std::vector<Records> parts_;
    bool failed_ = false;
};

} // namespace brindlewick::BulkJSON
