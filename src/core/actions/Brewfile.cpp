/*
 * Translates between packfile entries and the text of a Brewfile, in both directions. Writing goes
 * through render, which lets holds decide for each entry whether it becomes a quoted line in its
 * manager's group or a comment at the end. Reading goes through parse, which strips the comment,
 * matches the line against one pattern, turns keyword and value into an entry and puts what it
 * cannot take over into the ignored list with a reason. Both directions use the same sections
 * table, so a keyword added there is written, read and recognised alike. No state is kept between
 * calls.
 */
#include "core/actions/Brewfile.hpp"

#include <algorithm>
#include <ctime>
#include <set>
#include <unordered_set>

#include <fmt/format.h>

#include "core/adapters/ManagerArguments.hpp"
#include "core/platform/HostFacts.hpp"
#include "core/process/CommandArguments.hpp"
#include "models/BrindlewickInfo.hpp"
#include "models/L10n.hpp"
#include "models/ScanReport.hpp"
#include "models/util/Regex.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace {

// The code point at i (advancing i); U+FFFD for an ill-formed byte.
char32_t nextCodePoint(std::string_view text, std::size_t& i) {
    // The lead byte gives the length and the continuation bytes are not checked, so callers
    // convert with validUTF8 first; i must be below the size. Example: E2 80 A8 has length 3, E2 &
    // 0F gives 2, and two shifts by 6 bits make U+2028.
    unsigned char c = static_cast<unsigned char>(text[i]);
    int length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + static_cast<std::size_t>(length) > text.size()) {
        ++i;
        return 0xFFFD;
    }
    char32_t value = length == 1 ? c : c & (0x7F >> length);
    for (int k = 1; k < length; ++k) value = (value << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += static_cast<std::size_t>(length);
    return value;
}

// A character that must never stand raw in a written line: C0, DEL, C1 and the Unicode line separators
// (the reader splits lines at them).
bool breaksLine(char32_t c) { return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029; }

// The value as a Ruby double-quoted string literal that cannot end early or interpolate.
std::string rubyString(std::string_view value) {
    const std::string valid = text::validUTF8(value);
    std::string out = "\"";
    for (std::size_t i = 0; i < valid.size();) {
        std::size_t start = i;
        char32_t c = nextCodePoint(valid, i);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '#' && i < valid.size() && (valid[i] == '{' || valid[i] == '$' || valid[i] == '@')) {
            // A "#" interpolates in Ruby only before "{", "$" or "@", so "a#{b}" needs the
            // backslash while "c#" stays as it is.
            out += "\\#";
        } else if (c < 0x20 || c == 0x7F) {
            // Always two hex digits, because Ruby reads at most two after \x: a tab followed by
            // "1" becomes \x091 and is read back as a tab and a "1".
            out += fmt::format("\\x{:02X}", static_cast<unsigned>(c));
        } else if (breaksLine(c)) {
            // The braces end the escape, so a hex digit that follows in the value cannot be taken
            // into the code point.
            out += fmt::format("\\u{{{:X}}}", static_cast<unsigned>(c));
        } else {
            out.append(valid, start, i - start);
        }
    }
    return out + "\"";
}

// A text for a comment line: every character that would end the line becomes U+FFFD.
std::string commentText(std::string_view value) {
    const std::string valid = text::validUTF8(value);
    std::string out;
    for (std::size_t i = 0; i < valid.size();) {
        std::size_t start = i;
        if (breaksLine(nextCodePoint(valid, i)))
            out += "\uFFFD";
        else
            out.append(valid, start, i - start);
    }
    return out;
}

bool isAppStoreNumber(const std::string& identifier) {
    return !identifier.empty() &&
           std::all_of(identifier.begin(), identifier.end(), [](char c) { return c >= '0' && c <= '9'; });
}

const Brewfile::Section* sectionOf(ManagerKind manager) {
    for (const auto& section : Brewfile::sections)
        if (section.manager == manager) return &section;
    return nullptr;
}

const Brewfile::Section* sectionOf(std::string_view keyword) {
    for (const auto& section : Brewfile::sections)
        if (keyword == section.keyword) return &section;
    return nullptr;
}

// The calendar day in the process's time zone. tm_year counts from 1900 and tm_mon from 0, so 126
// and 0 print as 2026-01. If the conversion fails, the first ten characters of the ISO 8601 text
// stand in.
std::string localDay(Date date) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(date);
    std::tm local{};
    if (!::localtime_r(&seconds, &local)) return dates::iso8601(date).substr(0, 10);
    return fmt::format("{:04}-{:02}-{:02}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

// Only a space separates words here: brew("x") comes back whole, and a blank line gives an empty
// string.
std::string firstWord(std::string_view line) {
    auto words = text::split(text::trimmedBlanks(line), " ", true);
    return words.empty() ? std::string() : words.front();
}

std::string ignoredLine(const std::string& line, const std::string& english, const std::string& german) {
    return line + " – " + tr(english, german);
}

} // namespace

// Works on the raw line as well as on an ignored text, since that begins with the line itself.
// Cutting at the first quote or parenthesis turns mas("X" into mas; without either, the word stays
// whole. A tap is tested on its own because the sections table has no row for it.
std::string Brewfile::sourceOf(std::string_view line) {
    std::string word = firstWord(line);
    // The keyword ends where its quote or parenthesis begins ("brew\"x\"" is rare, "brew(\"x\")" is Ruby).
    word = word.substr(0, word.find_first_of("(\"'"));
    if (word == "tap") return ManagerKinds::rawValue(ManagerKind::brew);
    if (const Section* section = sectionOf(std::string_view(word))) return ManagerKinds::rawValue(section->manager);
    return "Brewfile";
}

// render asks this both when it fills the groups and when it collects the rest, so an entry ends
// up either as a line or as a comment, never as both and never lost.
bool Brewfile::holds(const Packfile::Entry& entry) {
    if (!sectionOf(entry.manager) || !ManagerArguments::isSafeOperand(entry.identifier)) return false;
    if (entry.manager == ManagerKind::vscode) return !text::contains(entry.identifier, "/");
    if (entry.manager == ManagerKind::mas) return isAppStoreNumber(entry.identifier);
    return true;
}

std::string Brewfile::render(const std::vector<Packfile::Entry>& entries, Date date) {
    std::vector<std::string> lines = {
        fmt::format("# Brewfile written by Brindlewick {} on {}", BrindlewickInfo::version, localDay(date)),
        "# Restore with `brew bundle` or `brindlewick import Brewfile`.",
    };

    // A set, so that several formulae from one tap give a single line and the taps come out
    // sorted.
    std::set<std::string> taps;
    for (const auto& entry : entries) {
        if (entry.manager != ManagerKind::brew && entry.manager != ManagerKind::cask) continue;
        auto parts = text::split(entry.identifier, "/", true);
        // Only a name of three parts carries its tap: user/tools/foo yields user/tools, while a
        // plain foo yields nothing.
        if (parts.size() != 3) continue;
        std::string tap = parts[0] + "/" + parts[1];
        // `brew bundle` hands the name to `brew tap`: it must not read as an option.
        if (ManagerArguments::isSafeOperand(tap)) taps.insert(std::move(tap));
    }
    if (!taps.empty()) {
        lines.emplace_back();
        for (const auto& tap : taps) lines.push_back("tap " + rubyString(tap));
    }

    for (const auto& section : sections) {
        // Pairs of sort key and pointer; the pointers lead into the caller's vector, which does
        // not change while the lines are built.
        std::vector<std::pair<std::string, const Packfile::Entry*>> group;
        for (const auto& entry : entries)
            if (entry.manager == section.manager && holds(entry))
                group.emplace_back(
                    text::lowercased(section.manager == ManagerKind::mas ? entry.name : entry.identifier), &entry);
        if (group.empty()) continue;
        // Stable, so entries whose lower-cased keys are equal keep their input order and the same
        // input gives the same file.
        std::stable_sort(group.begin(), group.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        lines.emplace_back();
        for (const auto& [key, entry] : group) {
            if (section.manager == ManagerKind::mas)
                lines.push_back("mas " + rubyString(entry->name) + ", id: " + entry->identifier);
            else
                lines.push_back(std::string(section.keyword) + " " + rubyString(entry->identifier));
        }
    }

    std::vector<std::string> rest;
    for (const auto& entry : entries)
        if (!holds(entry)) rest.push_back(entry.id());
    if (!rest.empty()) {
        std::sort(rest.begin(), rest.end());
        lines.emplace_back();
        lines.emplace_back("# Not part of Homebrew Bundle – kept in Brindlewick.json:");
        // An ID may hold a line break; written raw, its remainder would start a new line that Ruby
        // evaluates as code.
        for (const auto& id : rest) lines.push_back("# " + commentText(id));
    }
    return text::join(lines, "\n") + "\n";
}

std::string Brewfile::stripComment(std::string_view line) {
    // The quote character that is open, or 0 outside a string. A different quote inside a string
    // changes nothing, so an apostrophe within double quotes does not end it. For brew "a#b" #
    // note the result is brew "a#b" with its trailing space.
    char open = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == '"' || c == '\'') {
            if (open == 0)
                open = c;
            else if (open == c)
                open = 0;
        } else if (c == '#' && open == 0) {
            return std::string(line.substr(0, i));
        }
    }
    return std::string(line);
}

bool Brewfile::looksLikeBrewfile(std::string_view bytes) {
    // The cut at 4096 bytes can fall inside a multi-byte character, hence the conversion before
    // the lines are split.
    std::string head = text::validUTF8(bytes.substr(0, std::min<std::size_t>(bytes.size(), 4096)));
    for (const auto& line : text::splitLines(head)) {
        std::string word = firstWord(line);
        if (word == "tap" || sectionOf(word)) return true;
    }
    return false;
}

Brewfile::Parsed Brewfile::parse(std::string_view text) {
    // For brew("wget") the word is brew, dq is wget, the lazy rest stays empty and the closing
    // parenthesis is dropped. For mas "Foo", id: 123 the rest is ", id: 123", where the number is
    // looked up later.
    static const Regex packageLine(
        R"re(^(?<word>[a-z_]+)\s*\(?\s*(?:"(?<dq>[^"]+)"|'(?<sq>[^']+)')\s*(?<rest>.*?)\)?\s*$)re");
    // ASCII digits only: \d would also take the digits of other scripts.
    static const Regex appStoreID(R"(id:\s*([0-9]+))");

    Parsed parsed;
    std::unordered_set<std::string> seen;
    for (const auto& line : text::splitLines(text)) {
        // The comment goes before the match, so the texts in the ignored list show the line
        // without it.
        std::string s = text::trimmedBlanks(stripComment(line));
        if (s.empty()) continue;
        auto match = packageLine.fullMatchGroups(s);
        if (!match) {
            parsed.ignored.push_back(ignoredLine(s, "not a package line", "keine Paketzeile"));
            continue;
        }
        std::string word = match->named("word").value_or("");
        std::string value = match->named("dq").value_or("");
        // The pattern demands at least one character between the quotes, so an empty dq means that
        // the value stood in single quotes.
        if (value.empty()) value = match->named("sq").value_or("");
        std::string rest = match->named("rest").value_or("");

        Packfile::Entry entry;
        if (word == "tap") {
            // A tap needs no line of its own (a formula's name holds its tap), but one that is no tap is named.
            if (text::contains(rest, ",")) {
                parsed.ignored.push_back(ignoredLine(s, "tap with its own URL: add it with `brew tap` first",
                                                     "Tap mit eigener URL: zuerst mit `brew tap` hinzufügen"));
            } else {
                try {
                    // Called only for its check: the result is dropped, and a LocalizedError
                    // supplies the reason for the ignored list.
                    Operand::tap(value);
                } catch (const LocalizedError& error) {
                    parsed.ignored.push_back(s + " – " + error.message());
                }
            }
            continue;
        } else if (word == "mas") {
            auto id = appStoreID.firstMatch(rest);
            if (!id) {
                parsed.ignored.push_back(ignoredLine(s, "App Store app without id", "App-Store-App ohne id"));
                continue;
            }
            entry = Packfile::Entry{ManagerKind::mas, id->group(1), value, std::nullopt, std::nullopt};
        } else if (const Section* section = sectionOf(word)) {
            // The identifier keeps the full value and only the display name is shortened:
            // user/tools/foo is shown as foo. A value of nothing but slashes may leave no parts,
            // and then serves as the name itself.
            auto parts = text::split(value, "/", true);
            entry = Packfile::Entry{section->manager, value, parts.empty() ? value : parts.back(), std::nullopt,
                                    std::nullopt};
        } else {
            parsed.ignored.push_back(s + " – " +
                                     tr("“" + word + "” is not supported", "„" + word + "“ wird nicht unterstützt"));
            continue;
        }
        // The identifier goes to a manager's argument list on import.
        if (auto reason = ManagerArguments::unsafeOperandReason(entry.identifier)) {
            parsed.ignored.push_back(s + " – " + *reason);
            continue;
        }
        // The first line for a package wins; a repeated one is dropped without a note in the
        // ignored list.
        if (seen.insert(entry.id()).second) parsed.entries.push_back(std::move(entry));
    }
    return parsed;
}

// Only the entries travel on; a caller that wants to report the ignored lines has to take them
// from the parsed result.
Packfile Brewfile::packfile(const Parsed& parsed, Date exportedAt) {
    return Packfile(exportedAt, platform::currentHost(), parsed.entries, {}, std::nullopt, std::nullopt);
}

} // namespace brindlewick
