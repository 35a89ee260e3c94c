#include "models/util/JSONWriter.hpp"

#include <charconv>

#include <nlohmann/json.hpp>

namespace brindlewick {

namespace {

constexpr std::size_t spillAt = 64 * 1024;

// Well-formed UTF-8 as the reference encoder accepts it: no overlong forms, no surrogates, nothing past
// U+10FFFF, no cut sequence.
bool validUTF8(std::string_view text) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    std::size_t i = 0, n = text.size();
    while (i < n) {
        unsigned char c = byte(i);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length;
        unsigned char low = 0x80, high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF)
            length = 2;
        else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        } else
            return false;
        if (n - i < length) return false;
        if (byte(i + 1) < low || byte(i + 1) > high) return false;
        for (std::size_t k = 2; k < length; ++k)
            if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return false;
        i += length;
    }
    return true;
}

bool needsCare(unsigned char c) { return c < 0x20 || c == '"' || c == '\\' || c >= 0x80; }

} // namespace

JSONWriter::JSONWriter(bool pretty, std::ostream* sink) : pretty_(pretty), sink_(sink) {
    buffer_.reserve(sink ? spillAt + 4096 : 256);
}

void JSONWriter::newline(std::size_t depth) {
    buffer_ += '\n';
    buffer_.append(2 * depth, ' ');
}

void JSONWriter::beforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (levels_.empty()) return;
    Level& level = levels_.back();
    if (level.count++ > 0) buffer_ += ',';
    if (pretty_) newline(levels_.size());
}

void JSONWriter::beginObject() {
    beforeValue();
    buffer_ += '{';
    levels_.push_back({true, 0});
}

void JSONWriter::beginArray() {
    beforeValue();
    buffer_ += '[';
    levels_.push_back({false, 0});
}

void JSONWriter::close(char bracket) {
    std::size_t count = levels_.back().count;
    levels_.pop_back();
    if (pretty_ && count > 0) newline(levels_.size());
    buffer_ += bracket;
    spill();
}

void JSONWriter::endObject() { close('}'); }
void JSONWriter::endArray() { close(']'); }

void JSONWriter::key(std::string_view name) {
    Level& level = levels_.back();
    if (level.count++ > 0) buffer_ += ',';
    if (pretty_) newline(levels_.size());
    quoted(name);
    buffer_ += pretty_ ? ": " : ":";
    afterKey_ = true;
}

void JSONWriter::string(std::string_view value) {
    beforeValue();
    quoted(value);
}

void JSONWriter::quoted(std::string_view value) {
    std::size_t plain = 0;
    while (plain < value.size() && !needsCare(static_cast<unsigned char>(value[plain]))) ++plain;
    if (plain == value.size()) {
        buffer_ += '"';
        buffer_.append(value);
        buffer_ += '"';
        return;
    }
    if (!validUTF8(value.substr(plain))) {
        // Rare enough to leave to the reference encoder: its replacement of broken sequences is its own.
        buffer_ += nlohmann::json(std::string(value)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        return;
    }
    buffer_ += '"';
    buffer_.append(value.substr(0, plain));
    static constexpr char hex[] = "0123456789abcdef";
    for (std::size_t i = plain; i < value.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(value[i]);
        switch (c) {
        case '"': buffer_ += "\\\""; break;
        case '\\': buffer_ += "\\\\"; break;
        case '\b': buffer_ += "\\b"; break;
        case '\f': buffer_ += "\\f"; break;
        case '\n': buffer_ += "\\n"; break;
        case '\r': buffer_ += "\\r"; break;
        case '\t': buffer_ += "\\t"; break;
        default:
            if (c < 0x20) {
                buffer_ += "\\u00";
                buffer_ += hex[c >> 4];
                buffer_ += hex[c & 0xF];
            } else {
                buffer_ += static_cast<char>(c);
            }
        }
    }
    buffer_ += '"';
}

void JSONWriter::integer(std::int64_t value) {
    beforeValue();
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    buffer_.append(digits, end);
}

void JSONWriter::boolean(bool value) {
    beforeValue();
    buffer_ += value ? "true" : "false";
}

void JSONWriter::null() {
    beforeValue();
    buffer_ += "null";
}

void JSONWriter::spill() {
    if (sink_ && buffer_.size() >= spillAt) {
        sink_->write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
        buffer_.clear();
    }
}

void JSONWriter::flush() {
    if (!sink_) return;
    sink_->write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    buffer_.clear();
    sink_->flush();
}

} // namespace brindlewick
