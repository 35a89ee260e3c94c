#pragma once
// The records of the conflicts analysis that the shell-file editor works with: a suggested fix and the
// record of one shell-file change the tool made. Every key is always written; absent optional values are
// null.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "models/BrindlewickJSONFwd.hpp"

namespace brindlewick {

struct ConflictReport {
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

        bool operator==(const ShellEdit&) const = default;
    };
};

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

} // namespace brindlewick
