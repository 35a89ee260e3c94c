#pragma once
// One event of a running action: a step begins, a child process prints a line, a problem is recognised, a
// child process ends, the action ends. Printed as NDJSON with --json and stored one per line in the
// history. Absent optionals are left out, never written as null.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "models/ActionSummary.hpp"
#include "models/BrindlewickJSONFwd.hpp"
#include "models/ManagerKindFwd.hpp"

namespace brindlewick {

struct LogEvent {
    // stdout and stderr are macros of the C library, hence the longer names of the first two.
    enum class Kind { standardOutput, standardError, progress, warning, exit, result };

    // Identity in memory only: new on creation and on every decoding, never written.
    std::string id;
    Kind type = Kind::progress;
    Date timestamp;
    std::optional<ManagerKind> manager;
    // "<manager>:<name>" of the package the event concerns.
    std::optional<std::string> packageId;
    // An output line, step title, warning text or closing message. Child processes may print bytes that
    // are not UTF-8; they are replaced by U+FFFD here and again when written, so encoding never fails.
    std::optional<std::string> line;
    // Of a finished child process, or of the whole action in a "result" event.
    std::optional<std::int32_t> exitCode;
    // The outcome of the action, in "result" events.
    std::optional<ActionSummary> summary;

    LogEvent(Kind type, Date timestamp, std::optional<ManagerKind> manager = std::nullopt,
             std::optional<std::string> packageId = std::nullopt, std::optional<std::string> line = std::nullopt,
             std::optional<std::int32_t> exitCode = std::nullopt, std::optional<ActionSummary> summary = std::nullopt);

    // Reads one event; a new id is made. Throws DecodingError as the shared decoder does.
    static LogEvent fromJSON(const json& j);

    // All eight fields, id included: two decodings of one line are not equal.
    bool operator==(const LogEvent&) const = default;
};

template <> struct EnumStrings<LogEvent::Kind> {
    static constexpr std::array<std::pair<LogEvent::Kind, const char*>, 6> table{{
        {LogEvent::Kind::standardOutput, "stdout"},
        {LogEvent::Kind::standardError, "stderr"},
        {LogEvent::Kind::progress, "progress"},
        {LogEvent::Kind::warning, "warning"},
        {LogEvent::Kind::exit, "exit"},
        {LogEvent::Kind::result, "result"},
    }};
};

BRINDLEWICK_JSON_ENUM(LogEvent::Kind)

void to_json(json& j, const LogEvent& event);

} // namespace brindlewick

namespace nlohmann {
// LogEvent has no default value (every event gets its own id), so it is read through this serializer.
template <> struct adl_serializer<brindlewick::LogEvent> {
    static brindlewick::LogEvent from_json(const json& j);
    static void to_json(json& j, const brindlewick::LogEvent& event);
};
} // namespace nlohmann
