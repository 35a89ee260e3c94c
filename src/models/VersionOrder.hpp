#pragma once
// The one comparator that decides which of two version texts is newer, whether a version is a pre-release
// and in which order versions are listed. Pure functions: no state, no failure, callable from any thread.
#include <cstdint>
#include <string_view>
#include <vector>

#include "models/VersionList.hpp"

namespace brindlewick {

namespace VersionOrder {

// The numeric parts: leading "v"/"V" skipped, then the longest run of numerals and dots, split at the dots
// (empty pieces dropped), each piece read as ASCII decimal. Pieces that hold other numerals or overflow a
// signed 64-bit value are dropped. "v1.2.3" → [1, 2, 3]; "r2548" → [].
std::vector<std::int64_t> numbers(std::string_view version);

// Strictly newer: numeric parts first (missing positions count as 0), then a release beats a
// pre-release, then a case-insensitive text comparison with digit runs by value. Equal texts are never
// newer than each other.
bool isNewer(std::string_view a, std::string_view than);

// Whether the text contains a pre-release word (alpha, beta, rc, pre, dev, canary, next, nightly,
// snapshot, insiders, experimental) or a compact form such as 1.2.3a4, in any letter case, anywhere.
bool isPrerelease(std::string_view version);

// A stable sort, newest first, by the version texts only.
std::vector<VersionList::Version> newestFirst(std::vector<VersionList::Version> versions);

} // namespace VersionOrder
} // namespace brindlewick
