#pragma once
// How severe a package's known vulnerabilities are, as the vulnerability audit rates them: critical, high,
// medium, low or unknown (declaration order, most severe first). The raw value is the JSON form; reading
// accepts only these five.
#include <array>
#include <string>
#include <utility>

#include "models/BrindlewickJSONFwd.hpp"

namespace brindlewick {

enum class AuditSeverity { critical, high, medium, low, unknown };

template <> struct EnumStrings<AuditSeverity> {
    static constexpr std::array<std::pair<AuditSeverity, const char*>, 5> table{{
        {AuditSeverity::critical, "critical"},
        {AuditSeverity::high, "high"},
        {AuditSeverity::medium, "medium"},
        {AuditSeverity::low, "low"},
        {AuditSeverity::unknown, "unknown"},
    }};
};

BRINDLEWICK_JSON_ENUM(AuditSeverity)

namespace AuditSeverities {
// "critical"/"kritisch", "high"/"hoch", "medium"/"mittel", "low"/"niedrig", "unknown"/"unbekannt", in the
// language in force at the call.
std::string displayName(AuditSeverity severity);
} // namespace AuditSeverities

} // namespace brindlewick
