#pragma once
// Long lists read in pieces while they arrive (see ListText), with the quick reader of BulkJSON.hpp.
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/adapters/BulkJSON.hpp"
#include "core/process/ChildProcess.hpp"

namespace brindlewick::BulkJSON {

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
        std::string text(text_.get(), used_);
        text_.reset();
        allocated_ = used_ = 0;
        return text;
    }

    // The comma of the last cut in text[from, text.size()), or npos.
    static std::size_t lastCut(std::string_view text, std::size_t from, Cut cut);

  private:
    // Before the beginning is seen; taking pieces; keeping every byte from then on.
    enum class State { undecided, cutting, kept };
    void decide();
    void letGo();
    // Makes the piece end at the cut whose comma is here, or puts its two bytes back.
    Input endAt(std::size_t comma);
    void putBack();

    std::string list_;
    Cut cut_;
    std::size_t pieceSize_;
    std::string_view view() const { return {text_.get(), used_}; }
    // Room for `bytes` from the start; bytes past the text are not cleared (they are read into).
    void allocate(std::size_t bytes);

    State state_ = State::undecided;
    std::unique_ptr<char[]> text_; // a store of bytes: the text is its first used_
    std::size_t allocated_ = 0;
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

    // The next bytes, read straight into the text (a child's output).
    std::span<char> room() override { return text_.room(std::size_t{64} << 10); }
    void took(std::size_t bytes) override {
        text_.took(bytes);
        taken();
    }

    Outcome finish() {
        Input rest = text_.rest();
        if (text_.whole()) {
            auto records = tryRead(rest, [this](od::document& document) {
                Records read;
                readDocument(document, true, read);
                return read;
            });
            if (records) return {std::move(records), std::nullopt};
            return {std::nullopt, text_.takeText()};
        }
        readPiece(rest, true);
        if (failed_) return {};
        return {std::move(records_), std::nullopt};
    }

  private:
    void taken() {
        // A list that grows past a quarter of a piece is a long one: what pieces need is made ready then, not
        // for the short lists most runs print.
        if (!parser_ && text_.cutting() && text_.length() >= pieceSize_ / 4) beginPieces();
        while (auto piece = text_.nextPiece()) readPiece(*piece, false);
    }

    // The list's records, added to `records`; with `whole`, other members are checked and left, else the list
    // must be alone.
    void readDocument(od::document& document, bool whole, Records& records) {
        const Name names[] = {{list_, list_}};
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
    }

    // Once the text turns out to be a long list: the parser gets room for every piece (a piece is about the
    // piece size), then the heap's reserve goes to large pages for the records and the text's room (see
    // prepare), in this order, so that the parser's buffer for decoded strings stays out of it.
    void beginPieces() {
        if (!libraryReady()) return text_.stopCutting();
        parser_.emplace();
        if (parser_->allocate(2 * pieceSize_) != simdjson::SUCCESS) return text_.stopCutting();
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
            // Straight into the records of the pieces before: a piece that does not read takes its own back.
            std::size_t before = records_.size();
            auto read = readWith(*parser_, piece, [&](od::document& document) {
                readDocument(document, last, records_);
                return true;
            });
            if (read) return;
            records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(before), records_.end());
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
    Records records_; // of the pieces read so far
    bool failed_ = false;
};

} // namespace brindlewick::BulkJSON
