#pragma once
// Compares two package lists given as packfiles: what only the left has, what only the right has, which
// packages both have with different versions, and how many they share unchanged. Two entries are the same
// package when they share a match key (PackfileService::matchKeys), so brew:homebrew/core/wget and brew:wget,
// or pip:Foo_Bar and pip:foo-bar, are one package. Pure: no state, no files, no failure.
#include <optional>
#include <set>
#include <string>

#include "models/ManagerKindFwd.hpp"
#include "models/Packfile.hpp"
#include "models/PackfileComparison.hpp"

namespace brindlewick {

struct PackfileComparer {
    // Only entries of `managers` take part on both sides (a present but empty set keeps none). Of each
    // packfile only packages, host.hostname and exportedAt are read.
    //
    // A left entry's counterpart is the right entry held by the first of its keys, in key order, that any
    // right entry has; each key belongs to the first right entry (in file order) that has it. Versions are
    // compared as texts, case-sensitively; a missing version on either side counts as the same.
    // onlyLeft, onlyRight and differentVersions are ordered by manager, then by lower-cased display name
    // (stable, so ties keep file order).
    static PackfileComparison compare(const Packfile& left, const std::string& leftLabel, const Packfile& right,
                                      const std::string& rightLabel,
                                      const std::optional<std::set<ManagerKind>>& managers);
};

} // namespace brindlewick
