#pragma once
// The Brewfile of Homebrew Bundle, read and written as packfile entries. Nothing here touches files: the
// callers read and write them.
//
// A Brewfile is Ruby that `brew bundle` evaluates, so what render writes can never leave its string: inside
// double quotes a backslash, a quote and the "#" of "#{", "#$" and "#@" are escaped, and control characters
// and line separators are written as escapes. The reader has no escapes (a value holding them does not read
// back the same). Entries that cannot be written safely as a line are kept as comments.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "models/ManagerKind.hpp"
#include "models/Packfile.hpp"
#include "models/util/Dates.hpp"

namespace brindlewick {

struct Brewfile {
    static constexpr const char* defaultFileName = "Brewfile";

    struct Section {
        const char* keyword;
        ManagerKind manager;
    };
    // The keywords taken over, in the order of the groups of a written Brewfile. "tap" is understood as well
    // but names no manager.
    static constexpr std::array<Section, 7> sections{{
        {"brew", ManagerKind::brew},
        {"cask", ManagerKind::cask},
        {"mas", ManagerKind::mas},
        {"vscode", ManagerKind::vscode},
        {"go", ManagerKind::go},
        {"cargo", ManagerKind::cargo},
        {"uv", ManagerKind::uv},
    }};

    struct Parsed {
        // In file order, each package ID once; no version and no spec.
        std::vector<Packfile::Entry> entries;
        // "<line> – <reason>" per line not taken over, in file order, in the language in force.
        std::vector<std::string> ignored;

        friend bool operator==(const Parsed&, const Parsed&) = default;
    };

    // Whose line it is, for the warning that names a line not taken over: the manager its keyword names
    // ("brew" for a tap line), else "Brewfile".
    static std::string sourceOf(std::string_view line);

    // True when the entry can be a Brewfile line: its manager has a keyword, its identifier is a safe
    // operand (no leading "-", no control characters), a vscode identifier holds no "/" and a mas identifier
    // is an App Store number (it is written unquoted).
    static bool holds(const Packfile::Entry& entry);

    // Two header lines (the tool's version and `date` as yyyy-MM-dd in the process's time zone), the taps of
    // the brew and cask entries, one group per keyword sorted by lower-cased identifier (name for mas), and
    // the entries not held as "# <id>" comment lines. Lines end with "\n".
    static std::string render(const std::vector<Packfile::Entry>& entries, Date date);

    // True when one of the lines in the first 4096 bytes starts with "tap" or a keyword followed by a blank.
    // Comments are not removed, so "# brew" does not count.
    static bool looksLikeBrewfile(std::string_view bytes);

    // Reads every line: blank and comment lines and plain taps leave no trace, package lines become
    // entries, everything else — and a package whose identifier begins with "-" or holds control
    // characters — goes to `ignored` with its reason. Never fails.
    static Parsed parse(std::string_view text);

    // The line up to the first "#" outside single or double quotes (no escape character).
    static std::string stripComment(std::string_view line);

    // A packfile of the parsed entries: this Mac as host, no pins, no notes, no profiles.
    static Packfile packfile(const Parsed& parsed, Date exportedAt);
};

} // namespace brindlewick
