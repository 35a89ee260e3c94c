#include "core/usage/ShellHistory.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <system_error>

#include "core/util/FolderListing.hpp"
#include "core/util/ShellWords.hpp"
#include "core/util/TextFiles.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

namespace {

bool isPlainASCII(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

// Calls `body` with every non-empty line of the text. Breaks: LF, VT, FF, NUL, CR, CR LF, NEL (U+0085), LS
// (U+2028), PS (U+2029). Lines are views into `text`.
template <class Body> void forEachLine(std::string_view text, Body&& body) {
    std::size_t start = 0;
    std::size_t i = 0;
    const std::size_t size = text.size();
    auto emit = [&](std::size_t end) {
        if (end > start) body(text.substr(start, end - start));
    };
    // The bytes that may start a break; every other byte is skipped without a test of its own.
    static constexpr auto mayBreak = [] {
        std::array<bool, 256> table{};
        for (unsigned char c : {'\n', '\v', '\f', '\0', '\r'}) table[c] = true;
        table[0xC2] = table[0xE2] = true;
        return table;
    }();
    while (i < size) {
        while (i < size && !mayBreak[static_cast<unsigned char>(text[i])]) ++i;
        if (i == size) break;
        unsigned char c = static_cast<unsigned char>(text[i]);
        // A NUL ends a line as well: a block of NUL bytes (a file cut short by a crash) costs the lines it
        // covers, never the readable ones around it.
        if (c == '\n' || c == '\v' || c == '\f' || c == '\0') {
            emit(i);
            start = ++i;
        } else if (c == '\r') {
            emit(i);
            i += (i + 1 < size && text[i + 1] == '\n') ? 2 : 1;
            start = i;
        } else if (c == 0xC2 && i + 1 < size && static_cast<unsigned char>(text[i + 1]) == 0x85) {
            emit(i);
            start = i += 2;
        } else if (c == 0xE2 && i + 2 < size && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                    static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            emit(i);
            start = i += 3;
        } else {
            ++i;
        }
    }
    emit(size);
}

// Hands the line on as valid UTF-8: unchanged when it is, with every bad sequence replaced otherwise.
template <class Body> void withValidLine(std::string_view line, Body&& body) {
    if (isPlainASCII(line) || text::isValidUTF8(line)) {
        body(line);
    } else {
        std::string repaired = text::validUTF8(line);
        body(std::string_view(repaired));
    }
}

std::optional<double> decimalNumber(std::string_view text) {
    if (text.empty()) return std::nullopt;
    double value = 0;
    std::size_t i = 0;
    bool digits = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        digits = true;
    }
    if (i < text.size() && text[i] == '.') {
        double scale = 0.1;
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            value += (text[i] - '0') * scale;
            scale /= 10;
            digits = true;
        }
    }
    if (!digits || i != text.size()) return std::nullopt;
    return value;
}

// The time, when the clock can hold it (dates::fromSeconds); a time before 1970 dates nothing either.
std::optional<Date> secondsSince1970(double seconds) {
    if (!(seconds >= 0)) return std::nullopt;
    return dates::fromSeconds(seconds);
}

// ": <time>:<duration>;<command>" with a time of 9 to 11 digits and a duration of at least one digit; a time
// the clock cannot hold leaves the command undated.
bool parseExtended(std::string_view line, std::optional<Date>& date, std::string_view& command) {
    if (line.size() < 2 || line[0] != ':' || line[1] != ' ') return false;
    std::size_t i = 2;
    std::size_t start = i;
    while (i < line.size() && text::isAsciiDigit(line[i])) ++i;
    std::size_t timeDigits = i - start;
    if (timeDigits < 9 || timeDigits > 11 || i >= line.size() || line[i] != ':') return false;
    // Counted once the length is known: eleven digits fit, a longer run would overflow.
    std::int64_t seconds = 0;
    for (std::size_t digit = start; digit < i; ++digit) seconds = seconds * 10 + (line[digit] - '0');
    start = ++i;
    while (i < line.size() && text::isAsciiDigit(line[i])) ++i;
    if (i == start || i >= line.size() || line[i] != ';') return false;
    date = secondsSince1970(static_cast<double>(seconds));
    command = line.substr(i + 1);
    return true;
}

// The programs that run the next word of their command line as a program of its own.
constexpr std::array<std::string_view, 15> wrappers{"sudo",    "time",   "nohup", "exec", "command",
                                                    "builtin", "noglob", "env",   "nice", "caffeinate",
                                                    "xargs",   "npx",    "uvx",   "pipx", "watch"};

// The wrappers' first letters and the range of their lengths, taken from the table: most names are longer
// than any wrapper or start with another letter, and those are answered without a comparison.
struct WrapperFilter {
    std::array<bool, 256> firstLetters{};
    std::size_t shortest = std::string_view::npos;
    std::size_t longest = 0;
};
constexpr WrapperFilter wrapperFilter = [] {
    WrapperFilter filter;
    for (std::string_view wrapper : wrappers) {
        filter.firstLetters[static_cast<unsigned char>(wrapper.front())] = true;
        filter.shortest = std::min(filter.shortest, wrapper.size());
        filter.longest = std::max(filter.longest, wrapper.size());
    }
    return filter;
}();

bool isWrapper(std::string_view name) {
    if (name.size() < wrapperFilter.shortest || name.size() > wrapperFilter.longest ||
        !wrapperFilter.firstLetters[static_cast<unsigned char>(name.front())])
        return false;
    for (auto wrapper : wrappers)
        if (wrapper == name) return true;
    return false;
}

void namesOfCommand(std::span<const std::string_view> words, std::vector<std::string_view>& names) {
    bool afterWrapper = false;
    for (std::string_view word : words) {
        if (afterWrapper && !word.empty() && word.front() == '-') continue;
        afterWrapper = false;
        if (word.find('=') != std::string_view::npos && (word.empty() || word.front() != '-')) continue;
        std::string_view last = word;
        while (!last.empty() && last.back() == '/') last.remove_suffix(1);
        if (auto slash = last.rfind('/'); slash != std::string_view::npos) last = last.substr(slash + 1);
        if (last.empty() || last.front() == '-') return;
        // A name that a command substitution gives is not known here (its own commands are counted).
        if (last.find('`') != std::string_view::npos || last.find("$(") != std::string_view::npos) return;
        names.emplace_back(last);
        if (!isWrapper(last)) return;
        afterWrapper = true;
    }
}

// The names of `line`, as views into `commands` (read again for this line) or into `line` itself.
void namesOfLine(std::string_view line, ShellWords::Commands& commands, std::vector<std::string_view>& names) {
    commands.read(line);
    names.clear();
    for (auto words : commands) namesOfCommand(words, names);
}

// The command names of a history as it is read, each once, with the latest date it was seen with: what load
// and add hand to the history's maps at the end. A history of a million lines names a few thousand programs,
// each seen hundreds of times, so every name of every line is looked up in a table of its own: open addressing
// over a power of two of slots, a hash of the name's bytes eight at a time, and the names held in one text,
// without a string made per look-up. A std::unordered_map with a transparent hash over
// std::hash<std::string_view> made the 50 MB history of bench_shell_history a fifth slower (about 900 against
// 750 ms a load), some loads over the benchmark's goal of a second.
class NameTally {
  public:
    NameTally() : slots_(1024, 0) {}

    // Counts the names of one line; a dated line keeps the latest date per name.
    void addLine(std::optional<Date> date, std::string_view line) {
        namesOfLine(line, words_, names_);
        for (std::string_view name : names_) {
            Entry& entry = find(name);
            if (!date) continue;
            dated_ = true;
            if (!entry.dated || *date > entry.latest) entry.latest = *date;
            entry.dated = true;
        }
    }

    // Hands the names over: every name to `commands`, a dated one with its latest date to `lastUse`.
    void into(ShellHistory& history) const {
        history.commands.reserve(history.commands.size() + entries_.size());
        for (const Entry& entry : entries_) {
            std::string name = text_.substr(entry.offset, entry.size);
            if (entry.dated) {
                auto [found, added] = history.lastUse.try_emplace(name, entry.latest);
                if (!added && entry.latest > found->second) found->second = entry.latest;
            }
            history.commands.insert(std::move(name));
        }
        if (dated_) history.hasTimestamps = true;
    }

  private:
    struct Entry {
        std::uint64_t hash;
        std::size_t offset; // of the name in text_
        std::size_t size;
        bool dated = false;
        Date latest{};
    };

    static std::uint64_t mixed(std::uint64_t value) {
        value ^= value >> 33;
        value *= 0xff51afd7ed558ccdULL;
        value ^= value >> 33;
        value *= 0xc4ceb9fe1a85ec53ULL;
        value ^= value >> 33;
        return value;
    }
    static std::uint64_t hashOf(std::string_view name) {
        std::uint64_t hash = 0x9e3779b97f4a7c15ULL ^ name.size();
        std::size_t i = 0;
        for (; i + 8 <= name.size(); i += 8) {
            std::uint64_t word;
            std::memcpy(&word, name.data() + i, 8);
            hash = mixed(hash ^ word);
        }
        std::uint64_t rest = 0;
        if (i < name.size()) std::memcpy(&rest, name.data() + i, name.size() - i);
        return mixed(hash ^ rest);
    }

    // The entry of the name, made (undated) when it is new.
    Entry& find(std::string_view name) {
        std::uint64_t hash = hashOf(name);
        std::size_t mask = slots_.size() - 1;
        for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            std::uint32_t held = slots_[slot];
            if (held == 0) break;
            Entry& entry = entries_[held - 1];
            if (entry.hash == hash && std::string_view(text_).substr(entry.offset, entry.size) == name) return entry;
        }
        entries_.push_back({hash, text_.size(), name.size()});
        text_.append(name);
        // At most half the slots are taken, so a look-up ends after a few steps.
        if (entries_.size() * 2 > slots_.size())
            grow();
        else
            place(entries_.size() - 1);
        return entries_.back();
    }
    void place(std::size_t index) {
        std::size_t mask = slots_.size() - 1;
        std::size_t slot = entries_[index].hash & mask;
        while (slots_[slot] != 0) slot = (slot + 1) & mask;
        slots_[slot] = static_cast<std::uint32_t>(index + 1);
    }
    void grow() {
        slots_.assign(slots_.size() * 2, 0);
        for (std::size_t index = 0; index < entries_.size(); ++index) place(index);
    }

    ShellWords::Commands words_;
    std::vector<std::string_view> names_;
    // Slot: 0 when free, else the index of its entry plus one.
    std::vector<std::uint32_t> slots_;
    std::vector<Entry> entries_;
    std::string text_;
    bool dated_ = false;
};

} // namespace

std::vector<std::string> ShellHistory::commandNames(std::string_view line) {
    ShellWords::Commands commands;
    std::vector<std::string_view> names;
    namesOfLine(line, commands, names);
    return {names.begin(), names.end()};
}

void ShellHistory::add(const std::vector<Line>& lines) {
    NameTally tally;
    for (const auto& line : lines) tally.addLine(line.date, line.command);
    tally.into(*this);
}

void ShellHistory::forEachZsh(std::string& bytes, const LineSink& sink) {
    // Undo the escaping in place: the result is never longer than the input. The bytes before the first
    // escape stay where they are (most histories have none).
    const void* firstEscape = std::memchr(bytes.data(), 0x83, bytes.size());
    std::size_t out =
        firstEscape ? static_cast<std::size_t>(static_cast<const char*>(firstEscape) - bytes.data()) : bytes.size();
    for (std::size_t in = out; in < bytes.size(); ++in) {
        unsigned char c = static_cast<unsigned char>(bytes[in]);
        if (c == 0x83) {
            if (++in >= bytes.size()) break;
            bytes[out++] = static_cast<char>(static_cast<unsigned char>(bytes[in]) ^ 0x20);
        } else {
            bytes[out++] = static_cast<char>(c);
        }
    }
    bytes.resize(out);
    forEachLine(bytes, [&](std::string_view raw) {
        withValidLine(raw, [&](std::string_view line) {
            std::optional<Date> date;
            std::string_view command;
            if (parseExtended(line, date, command)) {
                sink(date, command);
            } else {
                sink(std::nullopt, line);
            }
        });
    });
}

void ShellHistory::forEachBash(std::string_view text, const LineSink& sink) {
    std::optional<Date> pending;
    forEachLine(text, [&](std::string_view raw) {
        withValidLine(raw, [&](std::string_view line) {
            if (!line.empty() && line.front() == '#') {
                if (auto seconds = decimalNumber(line.substr(1))) {
                    pending = secondsSince1970(*seconds);
                    return;
                }
            }
            sink(pending, line);
            pending.reset();
        });
    });
}

void ShellHistory::forEachFish(std::string_view text, const LineSink& sink) {
    std::optional<std::string> pending;
    forEachLine(text, [&](std::string_view raw) {
        withValidLine(raw, [&](std::string_view line) {
            if (line.substr(0, 7) == "- cmd: ") {
                if (pending) sink(std::nullopt, *pending);
                pending = std::string(line.substr(7));
            } else if (pending && line.substr(0, 8) == "  when: ") {
                if (auto seconds = decimalNumber(line.substr(8))) {
                    sink(secondsSince1970(*seconds), *pending);
                    pending.reset();
                }
            }
        });
    });
    if (pending) sink(std::nullopt, *pending);
}

namespace {
std::vector<ShellHistory::Line> collect(const std::function<void(const ShellHistory::LineSink&)>& run) {
    std::vector<ShellHistory::Line> lines;
    run([&](std::optional<Date> date, std::string_view command) { lines.push_back({date, std::string(command)}); });
    return lines;
}
} // namespace

std::vector<ShellHistory::Line> ShellHistory::parseZsh(std::string bytes) {
    return collect([&](const LineSink& sink) { forEachZsh(bytes, sink); });
}

std::vector<ShellHistory::Line> ShellHistory::parseBash(std::string_view text) {
    return collect([&](const LineSink& sink) { forEachBash(text, sink); });
}

std::vector<ShellHistory::Line> ShellHistory::parseFish(std::string_view text) {
    return collect([&](const LineSink& sink) { forEachFish(text, sink); });
}

std::optional<std::string> ShellHistory::readHistoryFile(const fs::path& file) {
    return TextFiles::readBytes(file, FileLimit::document);
}

ShellHistory ShellHistory::load(const fs::path& home) {
    ShellHistory history;
    NameTally tally;
    LineSink record = [&tally](std::optional<Date> date, std::string_view command) { tally.addLine(date, command); };

    auto readZsh = [&](const fs::path& file) {
        auto bytes = readHistoryFile(file);
        if (!bytes) return;
        history.sources.push_back(file.string());
        forEachZsh(*bytes, record);
    };
    readZsh(home / ".zsh_history");
    fs::path sessions = home / ".zsh_sessions";
    auto listing = FolderListing::list(sessions, FolderListing::Hidden::included, FolderListing::Order::asListed);
    for (const auto& name : listing.names)
        if (text::endsWith(name, ".history") || text::endsWith(name, ".historynew")) readZsh(sessions / name);

    if (auto text = readHistoryFile(home / ".bash_history")) {
        history.sources.push_back((home / ".bash_history").string());
        forEachBash(*text, record);
    }
    fs::path fish = home / ".local/share/fish/fish_history";
    if (auto text = readHistoryFile(fish)) {
        history.sources.push_back(fish.string());
        forEachFish(*text, record);
    }
    tally.into(history);
    return history;
}

} // namespace brindlewick
