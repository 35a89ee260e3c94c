#include "core/adapters/ecosystems/PixiManifest.hpp"

#include <map>

#include "core/util/TextFields.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace {

constexpr int maximumDepth = 64;

bool isQuote(char c) { return c == '"' || c == '\''; }

// The byte length of a line-break character at `i` (LF, VT, FF, CR, NEL, LS, PS), else 0.
size_t lineBreakLength(std::string_view s, size_t i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c == '\n' || c == '\v' || c == '\f' || c == '\r') return 1;
    if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x85) return 2;
    if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80) {
        auto third = static_cast<unsigned char>(s[i + 2]);
        if (third == 0xA8 || third == 0xA9) return 3;
    }
    return 0;
}

size_t spaceLength(std::string_view s, size_t i) { return TextFields::blankLength(s, i); }

std::string trimSpaces(std::string_view s) { return TextFields::trimBlanks(s); }

size_t whiteSpaceLength(std::string_view s, size_t i) {
    if (size_t n = spaceLength(s, i)) return n;
    return lineBreakLength(s, i);
}

void skipWhiteSpace(std::string_view& rest) {
    size_t i = 0;
    while (i < rest.size()) {
        size_t n = whiteSpaceLength(rest, i);
        if (!n) break;
        i += n;
    }
    rest.remove_prefix(i);
}

void skipWhiteSpaceAndCommas(std::string_view& rest) {
    while (true) {
        skipWhiteSpace(rest);
        if (!rest.empty() && rest.front() == ',') {
            rest.remove_prefix(1);
            continue;
        }
        return;
    }
}

// Walks the line outside quoted runs; `visit(i, c)` returns false to stop.
template <class Visit> void walkUnquoted(std::string_view line, Visit&& visit) {
    char quote = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (isQuote(c)) {
            quote = c;
            continue;
        }
        if (!visit(i, c)) return;
    }
}

std::vector<std::string> splitLinesAtEveryBreak(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size();) {
        size_t n = lineBreakLength(text, i);
        if (!n) {
            ++i;
            continue;
        }
        lines.emplace_back(text.substr(start, i - start));
        i += n;
        start = i;
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

std::string join(const std::vector<std::string>& parts, size_t from, std::string_view separator) {
    std::string out;
    for (size_t i = from; i < parts.size(); ++i) {
        if (i > from) out += separator;
        out += parts[i];
    }
    return out;
}

} // namespace

TOMLValue TOMLValue::array(std::vector<TOMLValue> items) {
    TOMLValue value(Kind::array, {});
    value.items_ = std::make_shared<const std::vector<TOMLValue>>(std::move(items));
    return value;
}

TOMLValue TOMLValue::table(Pairs pairs) {
    TOMLValue value(Kind::table, {});
    value.pairs_ = std::make_shared<const Pairs>(std::move(pairs));
    return value;
}

const std::vector<TOMLValue>& TOMLValue::items() const {
    static const std::vector<TOMLValue> none;
    return items_ ? *items_ : none;
}

const TOMLValue::Pairs& TOMLValue::pairs() const {
    static const Pairs none;
    return pairs_ ? *pairs_ : none;
}

std::string TOMLValue::stripComment(std::string_view line) {
    size_t cut = line.size();
    walkUnquoted(line, [&](size_t i, char c) {
        if (c != '#') return true;
        cut = i;
        return false;
    });
    return std::string(line.substr(0, cut));
}

std::optional<size_t> TOMLValue::assignmentIndex(std::string_view line) {
    std::optional<size_t> found;
    walkUnquoted(line, [&](size_t i, char c) {
        if (c != '=') return true;
        found = i;
        return false;
    });
    return found;
}

bool TOMLValue::isOpen(std::string_view line) {
    long depth = 0;
    walkUnquoted(line, [&](size_t, char c) {
        if (c == '[' || c == '{') ++depth;
        if (c == ']' || c == '}') --depth;
        return true;
    });
    return depth >= 1 && !(!line.empty() && line.front() == '[');
}

std::vector<std::string> TOMLValue::splitKey(std::string_view key) {
    std::vector<std::string> parts;
    std::string current;
    char quote = 0;
    auto finish = [&] {
        std::string part = trimSpaces(current);
        if (!part.empty()) parts.push_back(std::move(part));
        current.clear();
    };
    for (char c : key) {
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                current.push_back(c);
            continue;
        }
        if (isQuote(c))
            quote = c;
        else if (c == '.')
            finish();
        else
            current.push_back(c);
    }
    finish();
    return parts;
}

std::optional<TOMLValue> TOMLValue::parse(std::string_view& rest) { return parse(rest, 0); }

std::optional<TOMLValue> TOMLValue::parse(std::string_view& rest, int depth) {
    skipWhiteSpace(rest);
    if (rest.empty()) return std::nullopt;
    char first = rest.front();

    if (isQuote(first)) {
        rest.remove_prefix(1);
        std::string text;
        while (!rest.empty()) {
            char c = rest.front();
            rest.remove_prefix(1);
            if (c == first) return TOMLValue::string(std::move(text));
            if (c == '\\' && first == '"' && !rest.empty()) {
                // The next character stands for itself; no escape sequence is translated.
                text.push_back(rest.front());
                rest.remove_prefix(1);
                continue;
            }
            text.push_back(c);
        }
        return TOMLValue::string(std::move(text));
    }

    if (first == '[' || first == '{') {
        if (depth >= maximumDepth) {
            // Too deep to be a manifest: the rest of the line is given up.
            rest = {};
            return std::nullopt;
        }
        rest.remove_prefix(1);
        char closing = first == '[' ? ']' : '}';
        std::vector<TOMLValue> items;
        Pairs pairs;
        while (true) {
            skipWhiteSpaceAndCommas(rest);
            if (rest.empty()) break;
            if (rest.front() == closing) {
                rest.remove_prefix(1);
                break;
            }
            if (first == '[') {
                auto value = parse(rest, depth + 1);
                if (!value) break;
                items.push_back(std::move(*value));
            } else {
                size_t equals = rest.find('=');
                if (equals == std::string_view::npos) break;
                std::string key = join(splitKey(rest.substr(0, equals)), 0, ".");
                rest.remove_prefix(equals + 1);
                auto value = parse(rest, depth + 1);
                if (!value) break;
                pairs.emplace_back(std::move(key), std::move(*value));
            }
        }
        return first == '[' ? TOMLValue::array(std::move(items)) : TOMLValue::table(std::move(pairs));
    }

    size_t end = 0;
    while (end < rest.size()) {
        char c = rest[end];
        if (c == ',' || c == ']' || c == '}' || lineBreakLength(rest, end)) break;
        ++end;
    }
    std::string text = trimSpaces(rest.substr(0, end));
    rest.remove_prefix(end);
    return TOMLValue::other(std::move(text));
}

std::string TOMLValue::spec() const {
    switch (kind_) {
    case Kind::string:
    case Kind::other:
        return text_;
    case Kind::table:
        for (const auto& [key, value] : pairs()) {
            if (key != "version") continue;
            if (value.kind() == Kind::string || value.kind() == Kind::other) return value.text();
            return "*";
        }
        return "*";
    case Kind::array:
        return "*";
    }
    return "*";
}

std::optional<std::string> TOMLValue::channelName() const {
    std::optional<std::string> text;
    if (kind_ == Kind::string || kind_ == Kind::other) {
        text = text_;
    } else if (kind_ == Kind::table) {
        for (const auto& [key, value] : pairs()) {
            if (key != "channel") continue;
            if (value.kind() == Kind::string || value.kind() == Kind::other) text = value.text();
            break;
        }
    }
    if (!text) return std::nullopt;
    if (text::contains(*text, "://")) {
        auto pieces = text::split(*text, "/", true);
        if (pieces.empty()) return std::nullopt;
        return pieces.back();
    }
    return text;
}

std::vector<PixiEnvironment> parsePixiManifest(std::string_view text) {
    std::vector<PixiEnvironment> environments;
    std::map<std::string, size_t> positions;
    std::vector<std::string> tablePath;

    auto environment = [&](const std::string& name) -> PixiEnvironment& {
        auto [it, inserted] = positions.emplace(name, environments.size());
        if (inserted) environments.push_back(PixiEnvironment{name, {}, {}, {}, std::nullopt});
        return environments[it->second];
    };
    auto binaryOf = [](const std::string& name, const TOMLValue& value) {
        if (value.kind() == TOMLValue::Kind::string || value.kind() == TOMLValue::Kind::other) return value.text();
        return name;
    };

    std::vector<std::string> lines = splitLinesAtEveryBreak(text);
    for (size_t index = 0; index < lines.size(); ++index) {
        std::string line = trimSpaces(TOMLValue::stripComment(lines[index]));
        if (line.empty()) continue;

        if (line.front() == '[') {
            size_t begin = line.find_first_not_of("[]");
            size_t end = line.find_last_not_of("[]");
            std::string inner = begin == std::string::npos ? std::string() : line.substr(begin, end - begin + 1);
            tablePath = TOMLValue::splitKey(inner);
            continue;
        }

        while (TOMLValue::isOpen(line) && index + 1 < lines.size()) {
            ++index;
            line += " " + trimSpaces(TOMLValue::stripComment(lines[index]));
        }
        auto equals = TOMLValue::assignmentIndex(line);
        if (!equals) continue;
        std::vector<std::string> keyParts = TOMLValue::splitKey(std::string_view(line).substr(0, *equals));
        std::string_view rest = std::string_view(line).substr(*equals + 1);
        auto value = TOMLValue::parse(rest);
        if (!value) continue;

        std::vector<std::string> path = tablePath;
        path.insert(path.end(), keyParts.begin(), keyParts.end());
        if (path.size() < 3 || path[0] != "envs") continue;
        PixiEnvironment& target = environment(path[1]);

        if (path.size() == 3) {
            const std::string& key = path[2];
            if (key == "channels") {
                target.channels.clear();
                if (value->kind() == TOMLValue::Kind::array)
                    for (const auto& item : value->items())
                        if (auto channel = item.channelName()) target.channels.push_back(*channel);
            } else if (key == "platform") {
                if (value->kind() == TOMLValue::Kind::string || value->kind() == TOMLValue::Kind::other)
                    target.platform = value->text();
                else
                    target.platform.reset();
            } else if (key == "dependencies") {
                if (value->kind() == TOMLValue::Kind::table)
                    for (const auto& [name, spec] : value->pairs()) target.dependencies.emplace_back(name, spec.spec());
            } else if (key == "exposed") {
                if (value->kind() == TOMLValue::Kind::table)
                    for (const auto& [name, binary] : value->pairs())
                        target.exposed.emplace_back(name, binaryOf(name, binary));
            }
            continue;
        }

        std::string entry = join(path, 3, ".");
        if (path[2] == "dependencies")
            target.dependencies.emplace_back(entry, value->spec());
        else if (path[2] == "exposed")
            target.exposed.emplace_back(entry, binaryOf(entry, *value));
    }
    return environments;
}

} // namespace brindlewick
