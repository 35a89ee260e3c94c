/*
 * Supplies the severity's JSON conversions through the shared enum macro and its display word in
 * English or German.
 */
#include "models/AuditSeverity.hpp"

#include "models/BrindlewickJSON.hpp"
#include "models/L10n.hpp"

namespace brindlewick {

BRINDLEWICK_JSON_ENUM_DEFINITIONS(AuditSeverity)

std::string AuditSeverities::displayName(AuditSeverity severity) {
    switch (severity) {
    case AuditSeverity::critical:
        return tr("critical", "kritisch");
    case AuditSeverity::high:
        return tr("high", "hoch");
    case AuditSeverity::medium:
        return tr("medium", "mittel");
    case AuditSeverity::low:
        return tr("low", "niedrig");
    case AuditSeverity::unknown:
        // Falls to the return below, which also serves a number outside the enum.
        break;
    }
    return tr("unknown", "unbekannt");
}

} // namespace brindlewick
