#pragma once
// Which commands the user typed in a terminal and, where the history records it, when each was last run:
// read from zsh's history (the main file and the per-session files of ~/.zsh_sessions), bash's and fish's.
// The reader only reads; a file that is missing, unreadable or not a regular file contributes nothing, and
// nothing is ever reported as an error. NUL bytes end a line like a line break: every readable line of a
// partly damaged file counts. A time the clock cannot hold (after 2262) dates nothing.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "models/util/Dates.hpp"

namespace brindlewick {

struct ShellHistory {
    // One command line as the history has it, with its start time when the history records one.
    struct Line {
        std::optional<Date> date;
        std::string command;
        bool operator==(const Line&) const = default;
    };
    using LineSink = std::function<void(std::optional<Date>, std::string_view)>;

    // For every command name seen in a dated entry, the latest of its dates.
    std::unordered_map<std::string, Date> lastUse;
    // Every command name seen, dated or not.
    std::unordered_set<std::string> commands;
    // At least one dated entry gave a command name.
    bool hasTimestamps = false;
    // The full paths of the files that were read, in reading order.
    std::vector<std::string> sources;

    // ~/.zsh_history, then the "*.history"/"*.historynew" files of ~/.zsh_sessions (listing order), then
    // ~/.bash_history, then ~/.local/share/fish/fish_history. Every file is read whole, once.
    static ShellHistory load(const std::filesystem::path& home);

    // Records the command names of each line as load does; a dated line keeps the latest date per name, and
    // a name seen before keeps its later date.
    void add(const std::vector<Line>& lines);

    // zsh: undoes the byte escaping (0x83 drops out, the next byte is XOR-ed with 0x20), decodes UTF-8
    // leniently; lines of the extended form ": <9–11 digit start>:<duration>;<command>" are dated, every other
    // line is an undated command.
    static std::vector<Line> parseZsh(std::string bytes);
    // bash: a line "#<number>" dates the single line that follows it.
    static std::vector<Line> parseBash(std::string_view text);
    // fish: "- cmd: <command>" entries, dated by a following "  when: <number>".
    static std::vector<Line> parseFish(std::string_view text);
    // The same, handing each line to `sink` instead of collecting (the loader's way: no copy of a big file).
    static void forEachZsh(std::string& bytes, const LineSink& sink);
    static void forEachBash(std::string_view text, const LineSink& sink);
    static void forEachFish(std::string_view text, const LineSink& sink);

    // The program names a command line runs, in order: in each of its simple commands (ShellWords::Commands:
    // quotes taken away, command substitutions after the command holding them) variable assignments are
    // skipped, the first word's last path component is a name, and after a wrapper (sudo, env, xargs, npx …)
    // its options are skipped and the next word is a name too.
    static std::vector<std::string> commandNames(std::string_view line);

    // The whole file when it is a regular file (links followed) of at most FileLimit::document bytes that could
    // be read; nothing otherwise. Never blocks on a FIFO or a device.
    static std::optional<std::string> readHistoryFile(const std::filesystem::path& file);
};

} // namespace brindlewick
