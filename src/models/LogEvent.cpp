/*
 * Builds log events and converts them to and from JSON. New and decoded events pass through one
 * constructor, which makes the id and runs the two text fields through the UTF-8 check. The fields
 * are public and may change after construction, so writing checks the two texts once more. The
 * nlohmann serializer at the end forwards to the same reading and writing functions.
 */
#include "models/LogEvent.hpp"

#include "models/BrindlewickJSON.hpp"
#include "models/util/JSONIntegers.hpp"
#include "models/util/RandomId.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace {
// An absent text stays absent instead of becoming an empty string, so the writer can still leave
// its key out.
std::optional<std::string> validText(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return text::validUTF8(*text);
}
} // namespace

// Inside the initialisers the bare names mean the parameters, not the members of the same name.
LogEvent::LogEvent(Kind type, Date timestamp, std::optional<ManagerKind> manager, std::optional<std::string> packageId,
                   std::optional<std::string> line, std::optional<std::int32_t> exitCode,
                   std::optional<ActionSummary> summary)
    : id(randomUUID()), type(type), timestamp(timestamp), manager(manager), packageId(validText(packageId)),
      line(validText(line)), exitCode(exitCode), summary(std::move(summary)) {}

LogEvent LogEvent::fromJSON(const json& j) {
    // C++ does not fix the order in which these arguments are evaluated, so with two faulty keys
    // either one may be reported.
    return LogEvent(jsonio::required<Kind>(j, "type"), jsonio::required<Date>(j, "timestamp"),
                    jsonio::optional<ManagerKind>(j, "manager"), jsonio::optional<std::string>(j, "packageId"),
                    jsonio::optional<std::string>(j, "line"), jsonio::optionalInteger<std::int32_t>(j, "exitCode"),
                    jsonio::optional<ActionSummary>(j, "summary"));
}

void to_json(json& j, const LogEvent& event) {
    j = json::object();
    j["type"] = event.type;
    j["timestamp"] = event.timestamp;
    jsonio::putIfPresent(j, "manager", event.manager);
    jsonio::putIfPresent(j, "packageId", validText(event.packageId));
    jsonio::putIfPresent(j, "line", validText(event.line));
    jsonio::putIfPresent(j, "exitCode", event.exitCode);
    jsonio::putIfPresent(j, "summary", event.summary);
}

BRINDLEWICK_JSON_ENUM_DEFINITIONS(LogEvent::Kind)

} // namespace brindlewick

brindlewick::LogEvent nlohmann::adl_serializer<brindlewick::LogEvent>::from_json(const json& j) {
    return brindlewick::LogEvent::fromJSON(j);
}
void nlohmann::adl_serializer<brindlewick::LogEvent>::to_json(json& j, const brindlewick::LogEvent& event) {
    brindlewick::to_json(j, event);
}
