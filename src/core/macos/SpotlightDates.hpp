#pragma once
// The dates the system's metadata index keeps for a file: when it was added and when it was last opened.
// The index exists on macOS only (read there with `mdls`); elsewhere the facility is not available and both
// dates are always absent. Never fails.
#include <filesystem>
#include <optional>

#include "models/util/Dates.hpp"

namespace brindlewick {

struct Context;

struct SpotlightDates {
    std::optional<Date> added;
    std::optional<Date> lastUsed;

    // Both absent when the index has no item for the path, or where there is no index.
    static SpotlightDates of(const Context& context, const std::filesystem::path& path);
    // Whether this system has the index at all.
    static bool available();
};

} // namespace brindlewick
