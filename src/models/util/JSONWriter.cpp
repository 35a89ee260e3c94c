#include "models/util/JSONWriter.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>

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

// The length of the start of `text` that needs no care: checked eight bytes at a time, since nearly every
// text a report holds (names, versions, addresses) is plain ASCII.
std::size_t plainLength(std::string_view text) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = ones << 7;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof word);
        auto equal = [&](unsigned char byte) {
            std::uint64_t x = word ^ (ones * byte);
            return (x - ones) & ~x;
        };
        // A byte under 0x20, a quote, a backslash or a byte from 0x80 up sets its high bit here (a byte from
        // 0x80 up by its own high bit; the others through the borrow of the subtraction). False hits after a
        // true one do not matter: the word is then looked at byte by byte.
        if (((word - ones * 0x20) | equal('"') | equal('\\') | word) & highs) break;
    }
    while (i < text.size() && !needsCare(static_cast<unsigned char>(text[i]))) ++i;
    return i;
}

} // namespace

JSONWriter::JSONWriter(bool pretty, std::ostream* sink) : pretty_(pretty), sink_(sink) {
    buffer_.resize(sink ? spillAt + 4096 : 256);
}

void JSONWriter::grow(std::size_t n) { buffer_.resize(std::max(buffer_.size() * 2, used_ + n)); }

void JSONWriter::put(std::string_view text) {
    std::memcpy(room(text.size()), text.data(), text.size());
    used_ += text.size();
}

void JSONWriter::newline(std::size_t depth) {
    char* at = room(1 + 2 * depth);
    *at = '\n';
    std::memset(at + 1, ' ', 2 * depth);
    used_ += 1 + 2 * depth;
}

void JSONWriter::beforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (levels_.empty()) return;
    Level& level = levels_.back();
    if (level.count++ > 0) put(',');
    if (pretty_) newline(levels_.size());
}

void JSONWriter::beginObject() {
    beforeValue();
    put('{');
    levels_.push_back({true, 0});
}

void JSONWriter::beginArray() {
    beforeValue();
    put('[');
    levels_.push_back({false, 0});
}

void JSONWriter::close(char bracket) {
    std::size_t count = levels_.back().count;
    levels_.pop_back();
    if (pretty_ && count > 0) newline(levels_.size());
    put(bracket);
    spill();
}

void JSONWriter::endObject() { close('}'); }
void JSONWriter::endArray() { close(']'); }

void JSONWriter::key(std::string_view name) {
    Level& level = levels_.back();
    if (level.count++ > 0) put(',');
    if (pretty_) newline(levels_.size());
    quoted(name);
    put(pretty_ ? std::string_view(": ") : std::string_view(":"));
    afterKey_ = true;
}

void JSONWriter::string(std::string_view value) {
    beforeValue();
    quoted(value);
}

void JSONWriter::quoted(std::string_view value) {
    std::size_t plain = plainLength(value);
    if (plain == value.size()) {
        char* at = room(value.size() + 2);
        *at = '"';
        std::memcpy(at + 1, value.data(), value.size());
        at[value.size() + 1] = '"';
        used_ += value.size() + 2;
        return;
    }
    if (!validUTF8(value.substr(plain))) {
        // Rare enough to leave to the reference encoder: its replacement of broken sequences is its own.
        put(nlohmann::json(std::string(value)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        return;
    }
    put('"');
    put(value.substr(0, plain));
    static constexpr char hex[] = "0123456789abcdef";
    for (std::size_t i = plain; i < value.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(value[i]);
        switch (c) {
        case '"': put("\\\""); break;
        case '\\': put("\\\\"); break;
        case '\b': put("\\b"); break;
        case '\f': put("\\f"); break;
        case '\n': put("\\n"); break;
        case '\r': put("\\r"); break;
        case '\t': put("\\t"); break;
        default:
            if (c < 0x20) {
                put("\\u00");
                put(hex[c >> 4]);
                put(hex[c & 0xF]);
            } else {
                put(static_cast<char>(c));
            }
        }
    }
    put('"');
}

void JSONWriter::integer(std::int64_t value) {
    beforeValue();
    char* at = room(24);
    used_ += static_cast<std::size_t>(std::to_chars(at, at + 24, value).ptr - at);
}

void JSONWriter::boolean(bool value) {
    beforeValue();
    put(value ? std::string_view("true") : std::string_view("false"));
}

void JSONWriter::null() {
    beforeValue();
    put(std::string_view("null"));
}

void JSONWriter::spill() {
    if (sink_ && used_ >= spillAt) {
        sink_->write(buffer_.data(), static_cast<std::streamsize>(used_));
        used_ = 0;
    }
}

void JSONWriter::flush() {
    if (!sink_) return;
    sink_->write(buffer_.data(), static_cast<std::streamsize>(used_));
    used_ = 0;
    sink_->flush();
}

} // namespace brindlewick
