#pragma once
// The conflicts analysis in one record: the PATH of a new login shell explained entry by entry, the commands
// found in several PATH folders, the software installed through several managers, the suggested fixes and
// the shell-file changes the tool made. It is the document `conflicts --json` prints. Every key is always
// written; absent optional values are null.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "models/BrindlewickJSONFwd.hpp"
#include "models/ManagerKindFwd.hpp"

namespace brindlewick {

struct ConflictReport {
    // One PATH entry.
    struct PathEntry {
        // 1-based place in the colon-separated PATH (empty components are skipped but counted).
        std::int64_t position = 0;
        // Exactly as written in PATH.
        std::string directory;
        bool exists = false;
        bool isDirectory = false;
        // `position` of the first entry naming the same folder; absent for that one and for unique entries.
        std::optional<std::int64_t> duplicateOf;
        // "<file>:<line>", or the bare path of a file in /etc/paths.d.
        std::vector<std::string> definedIn;
        bool isSystem = false;

        // Repeated, missing or not a folder.
        bool hasProblem() const { return duplicateOf || !exists || !isDirectory; }
        // A problem worth acting on: a repeat always, a missing entry or file only outside the system folders.
        bool isActionable() const { return hasProblem() && (duplicateOf || !isSystem); }

        bool operator==(const PathEntry&) const = default;
    };

    // One copy of a command.
    struct Provider {
        std::string path;
        // The file it resolves to after following symbolic links.
        std::string target;
        // What installed it, for a person.
        std::string owner;
        std::optional<std::string> packageId;
        bool isSystem = false;

        bool operator==(const Provider&) const = default;
    };

    // One command found in several PATH folders.
    struct CommandConflict {
        enum class Kind { installations, overridesSystem };

        std::string command;
        Kind kind = Kind::installations;
        // The copy that runs: the first in PATH order.
        Provider winner;
        std::vector<Provider> shadowed;

        bool operator==(const CommandConflict&) const = default;
    };

    // The same software installed through several managers.
    struct Duplicate {
        struct Member {
            std::string packageId;
            ManagerKind manager{}; // brew, the first kind (the enumeration is only declared here)
            std::string version;
            bool operator==(const Member&) const = default;
        };

        std::string name;
        std::vector<Member> members;

        bool operator==(const Duplicate&) const = default;
    };

    struct Fix {
        enum class Kind { commentLine, appendToShell, uninstall, link, manual };

        std::string id;
        Kind kind = Kind::manual;
        // Already in the user's language.
        std::string title;
        std::string detail;
        bool recommended = false;
        // Problem keys this fix resolves.
        std::vector<std::string> resolves;
        // Shell-file fixes: the start-up file as "~/<relative path>".
        std::optional<std::string> file;
        // commentLine: the 1-based line and its exact text when the fix was made.
        std::optional<std::int64_t> line;
        std::optional<std::string> lineText;
        // appendToShell: the text to append.
        std::optional<std::string> text;
        std::optional<std::string> packageId;
        std::vector<std::string> commands;
        bool runnable = false;

        // `runnable` absent: true exactly for a manual fix with commands.
        static Fix make(std::string id, Kind kind, std::string title, std::string detail, bool recommended,
                        std::vector<std::string> resolves, std::optional<std::string> file = std::nullopt,
                        std::optional<std::int64_t> line = std::nullopt,
                        std::optional<std::string> lineText = std::nullopt,
                        std::optional<std::string> text = std::nullopt,
                        std::optional<std::string> packageId = std::nullopt, std::vector<std::string> commands = {},
                        std::optional<bool> runnable = std::nullopt);

        bool operator==(const Fix&) const = default;
    };

    // One change the tool made to a shell start-up file.
    struct ShellEdit {
        // As named in the fix: "~/<relative path>".
        std::string file;
        // Absolute path of the copy taken before the change.
        std::string backup;
        Date date{};
        std::string fixId;
        std::string title;
        // SHA-256 of the file's whole content right after the change, 64 lower-case hex digits.
        std::string contentHash;
        // Recorded before the file was written and not yet confirmed: the process may have ended between the
        // two. Undo then looks at what the file holds. Written only when true.
        bool pending = false;
        // The change created the file: undoing it removes the file again. Written only when true.
        bool created = false;

        bool operator==(const ShellEdit&) const = default;
    };

    Date generatedAt{};
    // The login shell whose PATH was read.
    std::string shell;
    // "loginShell" (a new login shell printed it) or "environment" (the tool's own PATH instead).
    std::string pathSource;
    std::vector<PathEntry> path;
    std::vector<CommandConflict> conflicts;
    std::vector<Duplicate> duplicates;
    std::vector<Fix> fixes;
    // Oldest first.
    std::vector<ShellEdit> edits;
};

template <> struct EnumStrings<ConflictReport::CommandConflict::Kind> {
    static constexpr std::array<std::pair<ConflictReport::CommandConflict::Kind, const char*>, 2> table{{
        {ConflictReport::CommandConflict::Kind::installations, "installations"},
        {ConflictReport::CommandConflict::Kind::overridesSystem, "overridesSystem"},
    }};
};
BRINDLEWICK_JSON_ENUM(ConflictReport::CommandConflict::Kind)

template <> struct EnumStrings<ConflictReport::Fix::Kind> {
    static constexpr std::array<std::pair<ConflictReport::Fix::Kind, const char*>, 5> table{{
        {ConflictReport::Fix::Kind::commentLine, "commentLine"},
        {ConflictReport::Fix::Kind::appendToShell, "appendToShell"},
        {ConflictReport::Fix::Kind::uninstall, "uninstall"},
        {ConflictReport::Fix::Kind::link, "link"},
        {ConflictReport::Fix::Kind::manual, "manual"},
    }};
};
BRINDLEWICK_JSON_ENUM(ConflictReport::Fix::Kind)

void to_json(json& j, const ConflictReport::Fix& fix);
// `runnable` missing or null reads as false.
void from_json(const json& j, ConflictReport::Fix& fix);
void to_json(json& j, const ConflictReport::ShellEdit& edit);
void from_json(const json& j, ConflictReport::ShellEdit& edit);
void to_json(json& j, const ConflictReport::PathEntry& entry);
void from_json(const json& j, ConflictReport::PathEntry& entry);
void to_json(json& j, const ConflictReport::Provider& provider);
void from_json(const json& j, ConflictReport::Provider& provider);
void to_json(json& j, const ConflictReport::CommandConflict& conflict);
void from_json(const json& j, ConflictReport::CommandConflict& conflict);
void to_json(json& j, const ConflictReport::Duplicate::Member& member);
void from_json(const json& j, ConflictReport::Duplicate::Member& member);
void to_json(json& j, const ConflictReport::Duplicate& duplicate);
void from_json(const json& j, ConflictReport::Duplicate& duplicate);
void to_json(json& j, const ConflictReport& report);
void from_json(const json& j, ConflictReport& report);

} // namespace brindlewick
