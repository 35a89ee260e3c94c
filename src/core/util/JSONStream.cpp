/*
 * Finds object boundaries in one pass by counting braces outside strings, and copies a piece out
 * when the depth returns to zero.
 */
#include "core/util/JSONStream.hpp"


namespace brindlewick {

std::vector<std::string> JSONStream::objects(std::string_view bytes) {
    std::vector<std::string> result;
    long depth = 0;
    size_t start = 0;
    bool started = false;
    bool inString = false, escaped = false;
    for (size_t i = 0; i < bytes.size(); ++i) {
        char c = bytes[i];
        if (inString) {
            if (c == '"' && !escaped) inString = false;
            // A backslash escapes the next character only when it is not escaped itself: in "a\\"
            // the second one clears the flag, so the quote after it closes the string.
            escaped = c == '\\' && !escaped;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{') {
            if (depth == 0) {
                start = i;
                started = true;
            }
            ++depth;
        } else if (c == '}') {
            --depth;
            if (depth == 0 && started) {
                result.emplace_back(bytes.substr(start, i - start + 1));
                started = false;
            }
        }
    }
    return result;
}

} // namespace brindlewick
