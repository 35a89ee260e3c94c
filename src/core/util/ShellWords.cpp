#include "core/util/ShellWords.hpp"

#include <array>
#include <cstdint>
#include <utility>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "models/util/Text.hpp"

namespace brindlewick::ShellWords {

namespace {

// What ends a walk besides the end of its range.
enum class Closer { none, parenthesis, backquote };

// Each command substitution inside another is read by one more level of recursion, so a line of tens of
// thousands of "$(" would exhaust the stack. Deeper than this, a substitution's text stays in its word as an
// unclosed one (to the end of the range) and its commands are not read; real lines nest a few levels.
constexpr std::size_t deepestSubstitution = 64;

struct WalkEnd {
    // Just past the closer, or the end of the range.
    std::size_t next;
    bool closed;
};

// The ASCII characters that may mean something to the walker; every other byte is part of a word.
constexpr std::array<bool, 128> specialCharacters(bool operators) {
    std::array<bool, 128> table{};
    for (char c : {'\'', '"', '\\', ' ', '\t'}) table[static_cast<unsigned char>(c)] = true;
    if (operators)
        for (char c : {';', '&', '|', '(', ')', '`', '$', '\n'}) table[static_cast<unsigned char>(c)] = true;
    return table;
}
constexpr auto quoting = specialCharacters(false);
constexpr auto quotingAndOperators = specialCharacters(true);

// Whether the ASCII character at `i` is a user-perceived character of its own, i.e. no combining mark or
// joiner follows it and no prepended mark comes before it. ASCII neighbours never join it (CR LF aside, and
// neither is special), so the Unicode properties are looked up only beside non-ASCII text.
bool standsAlone(std::string_view line, std::size_t i) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(line.data());
    if (bytes[i] < 0x20) return true; // a control character: always a character of its own
    const auto size = static_cast<std::int32_t>(line.size());
    if (i + 1 < line.size() && bytes[i + 1] >= 0x80) {
        auto at = static_cast<std::int32_t>(i + 1);
        UChar32 c = 0;
        U8_NEXT(bytes, at, size, c);
        if (c >= 0) {
            auto kind = u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK);
            if (kind == U_GCB_EXTEND || kind == U_GCB_ZWJ || kind == U_GCB_SPACING_MARK) return false;
        }
    }
    if (i > 0 && bytes[i - 1] >= 0x80) {
        auto at = static_cast<std::int32_t>(i);
        UChar32 c = 0;
        U8_PREV(bytes, 0, at, c);
        if (c >= 0 && u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK) == U_GCB_PREPEND) return false;
    }
    return true;
}

// Finds where a command substitution ends without keeping anything.
struct Skip {
    static constexpr bool keepsWords = false;
    std::size_t nesting;
};

// Walks line[from, to) once and hands the sink its words, the ends of its commands (`operators` only) and the
// ranges of its command substitutions; the sink's `nesting` counts the substitutions the range lies in. A word is a
// view of the line while its characters are one contiguous piece of it; from the first character that is not (one after
// a dropped quote or backslash) it is copied into the sink's buffer.
template <class Sink>
WalkEnd walk(std::string_view line, std::size_t from, std::size_t to, bool operators, Closer closer, Sink& sink) {
    const auto& special = operators ? quotingAndOperators : quoting;
    bool inWord = false;
    bool copied = false;
    // The word is line[start, stop) or, once copied, the buffer from `start` on.
    std::size_t start = 0;
    std::size_t stop = 0;
    auto begin = [&](std::size_t at) {
        if constexpr (Sink::keepsWords) {
            if (!inWord) {
                inWord = true;
                copied = false;
                start = stop = at;
            }
        }
    };
    auto take = [&](std::size_t at, std::size_t count) {
        if constexpr (Sink::keepsWords) {
            if (!inWord) {
                begin(at);
            } else if (!copied && stop != at && stop != start) {
                std::string& buffer = sink.buffer();
                std::size_t offset = buffer.size();
                buffer.append(line.substr(start, stop - start));
                start = offset;
                copied = true;
            }
            if (copied) {
                sink.buffer().append(line.substr(at, count));
            } else {
                if (stop == start) start = at; // nothing collected yet: the word may start here
                stop = at + count;
            }
        }
    };
    auto finish = [&] {
        if constexpr (Sink::keepsWords) {
            if (inWord) {
                if (copied)
                    sink.ownedWord(start);
                else
                    sink.word(line.substr(start, stop - start));
                inWord = false;
            }
        }
    };
    auto cut = [&] {
        finish();
        if constexpr (Sink::keepsWords) sink.cut();
    };

    char quote = 0;
    bool escaping = false;
    std::size_t depth = 0;
    // The last unquoted ordinary character: "&" and "|" right after ">" or "<" belong to a redirection.
    std::size_t plain = std::string_view::npos;
    std::size_t i = from;
    auto opensSubstitution = [&] { return i + 1 < to && line[i + 1] == '(' && standsAlone(line, i + 1); };
    // The substitution stays in the word as written; its own commands are read when the command ends.
    auto substitute = [&](std::size_t opener, Closer kind) {
        if (sink.nesting + 1 >= deepestSubstitution) {
            take(i, to - i);
            i = to;
            return;
        }
        Skip skip{sink.nesting + 1};
        WalkEnd inner = walk(line, i + opener, to, operators, kind, skip);
        take(i, inner.next - i);
        if constexpr (Sink::keepsWords) sink.substitution(i + opener, inner.closed ? inner.next - 1 : inner.next);
        i = inner.next;
    };
    while (i < to) {
        const char c = line[i];
        const auto byte = static_cast<unsigned char>(c);
        if (escaping) {
            // In a command line a backslash before a line break continues the line.
            if (c != '\n' || !operators) take(i, 1);
            ++i;
            escaping = false;
            continue;
        }
        if (byte >= 0x80 || !special[byte]) {
            // A run of ordinary characters joins the word at once.
            std::size_t end = i + 1;
            while (end < to &&
                   (static_cast<unsigned char>(line[end]) >= 0x80 || !special[static_cast<unsigned char>(line[end])]))
                ++end;
            if (!quote) plain = end - 1;
            take(i, end - i);
            i = end;
            continue;
        }
        if (!standsAlone(line, i)) {
            if (!quote) plain = i;
            take(i++, 1);
            continue;
        }
        if (quote == '\'') {
            if (c == '\'')
                quote = 0;
            else
                take(i, 1);
            ++i;
            continue;
        }
        if (quote == '"') {
            if (c == '"') {
                quote = 0;
                ++i;
            } else if (c == '\\') {
                escaping = true;
                ++i;
            } else if (c == '`') {
                substitute(1, Closer::backquote);
            } else if (c == '$' && opensSubstitution()) {
                substitute(2, Closer::parenthesis);
            } else {
                take(i++, 1);
            }
            continue;
        }
        switch (c) {
        case '\'':
        case '"':
            begin(i++);
            quote = c;
            break;
        case '\\':
            escaping = true;
            ++i;
            break;
        case ' ':
        case '\t':
            finish();
            ++i;
            break;
        case '&':
        case '|':
            if ((i > 0 && plain == i - 1 && (line[i - 1] == '>' || (c == '&' && line[i - 1] == '<'))) ||
                (c == '&' && i + 1 < to && line[i + 1] == '>')) {
                plain = i;
                take(i++, 1);
            } else {
                cut();
                ++i;
            }
            break;
        case '(':
            if (closer == Closer::parenthesis) ++depth;
            cut();
            ++i;
            break;
        case ')':
            cut();
            ++i;
            if (closer == Closer::parenthesis) {
                if (depth == 0) return {i, true};
                --depth;
            }
            break;
        case '`':
            if (closer == Closer::backquote) {
                cut();
                return {i + 1, true};
            }
            substitute(1, Closer::backquote);
            break;
        case '$':
            if (opensSubstitution()) {
                substitute(2, Closer::parenthesis);
            } else {
                plain = i;
                take(i++, 1);
            }
            break;
        default: // ";" and the line break
            cut();
            ++i;
            break;
        }
    }
    cut();
    return {to, false};
}

} // namespace

struct Commands::Filler {
    static constexpr bool keepsWords = true;

    Commands& target;
    std::string_view line;
    bool operators;
    std::size_t nesting = 0;
    // The substitutions of the command being read.
    std::vector<std::pair<std::size_t, std::size_t>> substitutions{};

    std::string& buffer() { return target.unquoted_; }
    void word(std::string_view word) { target.words_.push_back(word); }
    // The word from `offset` to the end of the buffer; its view is made once the buffer stops growing.
    void ownedWord(std::size_t offset) {
        target.owned_.push_back({target.words_.size(), offset, target.unquoted_.size() - offset});
        target.words_.emplace_back();
    }
    void substitution(std::size_t from, std::size_t to) { substitutions.emplace_back(from, to); }
    void cut() {
        std::size_t begun = target.ends_.empty() ? 0 : target.ends_.back();
        if (target.words_.size() > begun) target.ends_.push_back(target.words_.size());
        if (substitutions.empty()) return;
        auto ranges = std::move(substitutions);
        substitutions.clear();
        for (auto [from, to] : ranges) {
            Filler inner{target, line, operators, nesting + 1};
            walk(line, from, to, operators, Closer::none, inner);
        }
    }
};

void Commands::fill(std::string_view line, bool operators) {
    words_.clear();
    commands_.clear();
    ends_.clear();
    owned_.clear();
    unquoted_.clear();
    Filler filler{*this, line, operators};
    walk(line, 0, line.size(), operators, Closer::none, filler);
    for (const Owned& owned : owned_) words_[owned.word] = std::string_view(unquoted_).substr(owned.offset, owned.size);
    std::size_t begun = 0;
    for (std::size_t end : ends_) {
        commands_.emplace_back(words_.data() + begun, end - begun);
        begun = end;
    }
}

void Commands::read(std::string_view line) { fill(line, true); }

bool Quoting::read(char c) {
    if (escaping_) {
        escaping_ = false;
        return false;
    }
    if (quote_) {
        if (quote_ == '"' && c == '\\')
            escaping_ = true;
        else if (c == quote_)
            quote_ = 0;
        return false;
    }
    if (c == '\\') {
        escaping_ = true;
        return false;
    }
    if (c == '\'' || c == '"' || c == '`') {
        quote_ = c;
        return false;
    }
    return true;
}

std::vector<std::string> split(std::string_view line) {
    std::string repaired;
    if (!text::isValidUTF8(line)) {
        repaired = text::validUTF8(line);
        line = repaired;
    }
    Commands commands;
    commands.fill(line, false);
    std::vector<std::string> words;
    if (!commands.empty())
        for (std::string_view word : commands[0]) words.emplace_back(word);
    return words;
}

} // namespace brindlewick::ShellWords
