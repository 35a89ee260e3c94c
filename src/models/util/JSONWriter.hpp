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
    const std::string& text() const { return buffer_; }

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

    bool pretty_;
    std::ostream* sink_;
    std::string buffer_;
    std::vector<Level> levels_;
    bool afterKey_ = false;
};

} // namespace brindlewick
