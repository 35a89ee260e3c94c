/*
 * Asks mdls for both dates in one run and reads its output by position. A date that is missing or
 * unreadable stays absent on its own, while a failed run leaves both absent.
 */
#include "core/macos/SpotlightDates.hpp"

#include <ctime>

#include "core/Context.hpp"
#include "core/platform/MacOS.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "core/process/ProcessRunner.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace {
// mdls writes "2024-01-05 10:20:30 +0000" for a date and "(null)" for a missing attribute.
std::optional<Date> parseMdlsDate(const std::string& value) {
    std::tm parts{};
    // The missing-attribute marker does not match this pattern, so it ends as no date.
    if (::strptime(value.c_str(), "%Y-%m-%d %H:%M:%S %z", &parts) == nullptr) return std::nullopt;
    return dates::fromSeconds(::timegm(&parts) - parts.tm_gmtoff);
}
} // namespace

bool SpotlightDates::available() { return platform::isMacOS(); }

SpotlightDates SpotlightDates::of(const Context& context, const std::filesystem::path& path) {
    if (!available()) return {};
    SpotlightDates dates;
    try {
        ProcessRunner runner(ExecutableLocator::fromContext(context), ProcessRunner::Duration(15));
        // The marker holds the place of a missing attribute, so the last-used date stays second
        // even without a date added.
        auto result = runner.run(context.tools.mdls, {"-raw", "-nullMarker", "(null)", "-name", "kMDItemDateAdded",
                                                      "-name", "kMDItemLastUsedDate", Operand::path(path)});
        // Raw output separates the values with a NUL byte. The separator is built by length
        // because a "\0" literal would convert to an empty string.
        auto values = text::split(result.stdoutString(), std::string(1, '\0'));
        if (values.size() >= 1) dates.added = parseMdlsDate(values[0]);
        if (values.size() >= 2) dates.lastUsed = parseMdlsDate(values[1]);
    } catch (...) {
        return {};
    }
    return dates;
}

} // namespace brindlewick
