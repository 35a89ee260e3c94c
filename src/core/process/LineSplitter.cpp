#include "core/process/LineSplitter.hpp"

#include "models/util/Text.hpp"

namespace brindlewick {

std::string LineSplitter::take() {
    std::string line = text::validUTF8(buffer_);
    if (cut_) line += " […]";
    buffer_.clear();
    cut_ = false;
    return line;
}

std::vector<std::string> LineSplitter::feed(std::string_view data) {
    std::vector<std::string> lines;
    feed(data, [&](std::string line) { lines.push_back(std::move(line)); });
    return lines;
}

std::vector<std::string> LineSplitter::flush() {
    if (buffer_.empty()) return {};
    std::vector<std::string> lines{take()};
    return lines;
}

} // namespace brindlewick
