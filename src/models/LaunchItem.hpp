#pragma once
// The launchd items of this Mac as the `autostart` commands show them and `autostart --json` writes them:
// one LaunchItem per property list in the three launchd folders, and the LaunchItemList document. Plain
// values; nothing in them refers to launchd or the file system.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "models/BrindlewickJSONFwd.hpp"

namespace brindlewick {

struct LaunchItem {
    // Which launchd folder holds the property list.
    enum class Scope { user, allUsers, system };
    // Homebrew services are switched through `services`, the tool's own check through `background`.
    enum class Kind { other, homebrewService, brindleWick };
    // Derived from the stored facts, never stored.
    enum class State { running, idle, failed, notLoaded, disabled };

    // The list's "Label", else the file name without its extension.
    std::string label;
    Scope scope = Scope::user;
    // Absolute path of the property list.
    std::string file;
    // "Program", else the first element of "ProgramArguments".
    std::optional<std::string> program;
    // "ProgramArguments" without its first element.
    std::vector<std::string> arguments;
    // No program at all, or an absolute program path to which no file exists; never for an unreadable list.
    bool programMissing = false;
    // The property list could not be read (damaged, truncated, nested too deep, not a dictionary): nothing is
    // known of its program, so the item is never offered for removal as one whose program is gone.
    bool unreadable = false;
    bool runAtLoad = false;
    bool keepAlive = false;
    // How the item starts besides loading, in the language in force when the item was made.
    std::optional<std::string> schedule;
    // launchd's own disabled flag when it reports one, else the list's "Disabled".
    bool disabled = false;
    // launchd lists the label as a service of the item's domain.
    bool loaded = false;
    // Only values of 1 and more.
    std::optional<std::int64_t> pid;
    std::optional<std::int64_t> lastExitStatus;
    // "Homebrew <formula>", an app's name, "Brindlewick", a vendor word or the label itself.
    std::string owner;
    std::optional<std::string> appPath;
    // "brew:<formula>" or "app:<path of the app bundle>".
    std::optional<std::string> packageId;
    Kind kind = Kind::other;
    std::optional<std::string> logPath;
    std::optional<std::string> errorLogPath;

    // running when a pid above 0 is known; else disabled; else notLoaded; else failed for a last exit status
    // above 0; else idle.
    State state() const;
    bool startsAutomatically() const { return runAtLoad || keepAlive; }

    // All twenty stored fields.
    bool operator==(const LaunchItem&) const = default;
};

// "your account", "all users", "system" in the current language.
std::string displayName(LaunchItem::Scope scope);
// "running", "waiting", "error", "not loaded", "off" in the current language.
std::string displayName(LaunchItem::State state);

struct LaunchItemList {
    Date generatedAt;
    std::vector<LaunchItem> items;
    // Why the list could not be made; then it holds no items.
    std::optional<std::string> error;

    // Items whose state is failed, whose program is missing or whose list is unreadable, each counted once.
    std::size_t problemCount() const;
};

template <> struct EnumStrings<LaunchItem::Scope> {
    static constexpr std::array<std::pair<LaunchItem::Scope, const char*>, 3> table{{
        {LaunchItem::Scope::user, "user"},
        {LaunchItem::Scope::allUsers, "allUsers"},
        {LaunchItem::Scope::system, "system"},
    }};
};

template <> struct EnumStrings<LaunchItem::Kind> {
    static constexpr std::array<std::pair<LaunchItem::Kind, const char*>, 3> table{{
        {LaunchItem::Kind::other, "other"},
        {LaunchItem::Kind::homebrewService, "homebrewService"},
        {LaunchItem::Kind::brindleWick, "brindleWick"},
    }};
};

template <> struct EnumStrings<LaunchItem::State> {
    static constexpr std::array<std::pair<LaunchItem::State, const char*>, 5> table{{
        {LaunchItem::State::running, "running"},
        {LaunchItem::State::idle, "idle"},
        {LaunchItem::State::failed, "failed"},
        {LaunchItem::State::notLoaded, "notLoaded"},
        {LaunchItem::State::disabled, "disabled"},
    }};
};

BRINDLEWICK_JSON_ENUM(LaunchItem::Scope)
BRINDLEWICK_JSON_ENUM(LaunchItem::Kind)
BRINDLEWICK_JSON_ENUM(LaunchItem::State)

// Every key is written, absent optionals as null, plus the derived `state`. Reading requires label, scope,
// file, arguments, programMissing, runAtLoad, keepAlive, disabled, loaded, owner and kind; `unreadable` is
// false when absent (a document of an earlier version); `state` is ignored and derived again.
void to_json(json& j, const LaunchItem& item);
void from_json(const json& j, LaunchItem& item);
// generatedAt, items and error (null when absent); reading requires the first two.
void to_json(json& j, const LaunchItemList& list);
void from_json(const json& j, LaunchItemList& list);

} // namespace brindlewick

// Hashing covers the same fields as equality.
template <> struct std::hash<brindlewick::LaunchItem> {
    std::size_t operator()(const brindlewick::LaunchItem& item) const noexcept;
};
