#pragma once
// Homebrew's background services as the `services` commands show them and `services --json` writes them
// (BrewService, ServiceList), and the end of the log files of a service or launch item (ServiceLog). Plain
// values; nothing in them refers to Homebrew, launchd or the file system.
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

struct BrewService {
    // Homebrew's words. `other` stands for a word this list does not know and is written as "unknown".
    enum class Status { started, stopped, none, error, scheduled, unknown, other };

    // The formula's name ("postgresql@16").
    std::string name;
    // "brew:" + name, set by the initialiser; taken as read from JSON.
    std::string packageId;
    Status status = Status::unknown;
    bool running = false;
    // Registered with launchd, so it starts at every login.
    bool startsAtLogin = false;
    std::optional<std::int64_t> pid;
    std::optional<std::int64_t> exitCode;
    // "root" for a system daemon.
    std::optional<std::string> user;
    std::optional<std::string> file;
    std::optional<std::string> command;
    std::optional<std::string> logPath;
    std::optional<std::string> errorLogPath;
    std::optional<std::string> workingDirectory;
    // "every <n> s" in the language of the listing, or Homebrew's cron text.
    std::optional<std::string> schedule;

    BrewService() = default;
    BrewService(std::string name, Status status, bool running, bool startsAtLogin, std::optional<std::int64_t> pid,
                std::optional<std::int64_t> exitCode, std::optional<std::string> user, std::optional<std::string> file,
                std::optional<std::string> command, std::optional<std::string> logPath,
                std::optional<std::string> errorLogPath, std::optional<std::string> workingDirectory,
                std::optional<std::string> schedule);

    // `user` is exactly "root".
    bool needsRoot() const { return user && *user == "root"; }

    // All fourteen stored fields.
    bool operator==(const BrewService&) const = default;
};

// "running", "stopped", "not set up", "error", "scheduled", "unknown" in the current language.
std::string displayName(BrewService::Status status);

struct ServiceList {
    Date generatedAt;
    // By name.
    std::vector<BrewService> services;
    // Why the list could not be made; then `services` is empty.
    std::optional<std::string> error;
};

struct ServiceLog {
    struct File {
        // As given.
        std::string path;
        // The last lines, oldest first, without line feeds.
        std::vector<std::string> lines;
        // The file could be opened; `lines` is empty when not.
        bool exists = false;
        bool operator==(const File&) const = default;
    };
    // The service's name or the launch item's label.
    std::string name;
    // In the order asked for; empty when nothing names a log file.
    std::vector<File> files;
};

template <> struct EnumStrings<BrewService::Status> {
    static constexpr std::array<std::pair<BrewService::Status, const char*>, 7> table{{
        {BrewService::Status::started, "started"},
        {BrewService::Status::stopped, "stopped"},
        {BrewService::Status::none, "none"},
        {BrewService::Status::error, "error"},
        {BrewService::Status::scheduled, "scheduled"},
        {BrewService::Status::unknown, "unknown"},
        {BrewService::Status::other, "other"},
    }};
};

namespace BrewServiceStatuses {
// The case of a word read from JSON (ours or Homebrew's): the case whose raw value it is, else `other`.
BrewService::Status fromWord(const std::string& word);
} // namespace BrewServiceStatuses

// Written as its raw value, except `other` as "unknown". Reading needs a text; any unknown text is `other`.
void to_json(json& j, BrewService::Status status);
void from_json(const json& j, BrewService::Status& status);
// Every key written, absent optionals as null. Reading requires name, packageId, status, running and
// startsAtLogin.
void to_json(json& j, const BrewService& service);
void from_json(const json& j, BrewService& service);
void to_json(json& j, const ServiceList& list);
void from_json(const json& j, ServiceList& list);
void to_json(json& j, const ServiceLog::File& file);
void from_json(const json& j, ServiceLog::File& file);
void to_json(json& j, const ServiceLog& log);
void from_json(const json& j, ServiceLog& log);

} // namespace brindlewick

template <> struct std::hash<brindlewick::BrewService> {
    std::size_t operator()(const brindlewick::BrewService& service) const noexcept;
};
template <> struct std::hash<brindlewick::ServiceLog::File> {
    std::size_t operator()(const brindlewick::ServiceLog::File& file) const noexcept;
};
