#pragma once
// Cuts a byte stream into lines. LF, CR and CR LF each end one line (also when CR and LF arrive in two
// reads); a carriage return that redraws a progress bar ends a line each time. Works on bytes, so a UTF-8
// character split across reads is whole again before decoding; invalid bytes become U+FFFD. A line longer
// than lineLimit bytes keeps its first lineLimit bytes and ends in the mark " […]"; the rest is dropped, so
// no single line of a child's output can grow the tool's memory or a history file without end.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace brindlewick {

class LineSplitter {
  public:
    // The lines `data` completes, in order, without their terminators.
    std::vector<std::string> feed(std::string_view data);
    // The same, handing each line to `body` instead of collecting them.
    template <typename Body> void feed(std::string_view data, Body&& body);
    // The unterminated rest as a last line (none when nothing is pending); empties the buffer.
    std::vector<std::string> flush();

    static constexpr std::size_t lineLimit = std::size_t{64} << 10;

  private:
    std::string buffer_;
    bool pendingCarriageReturn_ = false;
    bool cut_ = false;
    std::string take();
    void append(std::string_view piece) {
        if (buffer_.size() + piece.size() > lineLimit) {
            cut_ = true;
            piece = piece.substr(0, lineLimit - buffer_.size());
        }
        buffer_.append(piece);
    }
};

template <typename Body> void LineSplitter::feed(std::string_view data, Body&& body) {
    size_t start = 0;
    for (size_t i = 0; i < data.size(); ++i) {
        char byte = data[i];
        if (byte != '\n' && byte != '\r') continue;
        append(data.substr(start, i - start));
        start = i + 1;
        if (byte == '\n' && pendingCarriageReturn_ && buffer_.empty() && i == 0) {
            pendingCarriageReturn_ = false;
            continue;
        }
        if (byte == '\n' && i > 0 && data[i - 1] == '\r') {
            pendingCarriageReturn_ = false;
            continue;
        }
        body(take());
        pendingCarriageReturn_ = byte == '\r';
    }
    if (start < data.size()) {
        append(data.substr(start));
        pendingCarriageReturn_ = false;
    }
}

} // namespace brindlewick
