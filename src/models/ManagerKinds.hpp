#pragma once
// A kind's facts (raw value, display names, position, the lists of kinds), declared without the list of
// kinds: a file that asks for them but names no kind's case includes this one, so a new kind does not
// recompile it. models/ManagerKind.hpp includes it.
#include <optional>
#include <string>
#include <vector>

#include "models/ManagerKindFwd.hpp"

namespace brindlewick {

namespace ManagerKinds {
// Exact, case-sensitive raw value; nothing otherwise.
std::optional<ManagerKind> fromRawValue(const std::string& raw);
std::string rawValue(ManagerKind kind);
inline std::string id(ManagerKind kind) { return rawValue(kind); }
// In the language in force at this call; never cached.
std::string displayName(ManagerKind kind);
// The English (`german` false) or German display name, whatever language is in force; for messages that
// are built once in both languages.
std::string displayName(ManagerKind kind, bool german);
std::string symbolName(ManagerKind kind);
bool isPackageManager(ManagerKind kind);
int position(ManagerKind kind);

const std::vector<ManagerKind>& allCases();
const std::vector<ManagerKind>& packageManagers();
const std::vector<ManagerKind>& installSources();
const std::vector<ManagerKind>& installable();
bool isInstallable(ManagerKind kind);
} // namespace ManagerKinds

} // namespace brindlewick
