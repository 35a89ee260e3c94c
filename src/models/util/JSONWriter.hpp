#pragma once
// Writes a JSON document straight from the records, in exactly the bytes BrindlewickJSON::encode gives for
// the same values (pretty: one member or element per line indented by two, "key": value; compact: no
// blanks; "/" not escaped; UTF-8 as is; invalid UTF-8 as U+FFFD), without building a json tree first.
// A big report (thousands of packages) then costs one pass and a small buffer instead of a tree of objects
// and a whole copy of the text.
//
// The caller writes the members of an object in the tree's order (keys sorted by bytes, each once): the
// writer checks nothing of the document's shape.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace brindlewick {

class JSONWriter {
public:
    // Text goes to `sink` whenever the buffer fills and at flush(); without a sink it stays in text().
    explicit JSONWriter(bool pretty, std::ostream* sink = nullptr);

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // The next member's key; its value follows.
    void key(std::string_view name);

    void string(std::string_view value);
    void integer(std::int64_t value);
    void boolean(bool value);
    void null();
    // The value, or null when absent.
    void nullableString(const std::optional<std::string>& value) {
        if (value)
            string(*value);
        else
            null();
    }

    // Hands everything written so far to the sink (and flushes the sink).
    void flush();
    // The text not yet handed to a sink.
    std::string_view text() const { return {buffer_.data(), used_}; }

private:
    struct Level {
        bool object;
        std::size_t count;
    };
    void beforeValue();
    void quoted(std::string_view value);
    void newline(std::size_t depth);
    void close(char bracket);
    void spill();
    // Room for n more bytes at the end of the text: where they go (used_ grows when they are written).
    char* room(std::size_t n) {
        if (buffer_.size() - used_ < n) grow(n);
        return buffer_.data() + used_;
    }
    void grow(std::size_t n);
    void put(char c) {
        *room(1) = c;
        ++used_;
    }
    void put(std::string_view text);

    bool pretty_;
    std::ostream* sink_;
    // Written bytes are the first used_; the rest is room, so that a value is copied in one piece instead of
    // a character at a time through the string's own checks.
    std::string buffer_;
    std::size_t used_ = 0;
    std::vector<Level> levels_;
    bool afterKey_ = false;
};

} // namespace brindlewick
