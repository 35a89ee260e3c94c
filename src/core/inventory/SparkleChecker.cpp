/*
 * Fetches an update feed, picks the newest release it announces and decides whether that release
 * beats the installed app. latest() and parse() both send the document through AppcastNotes and on
 * to newestOf(), but only latest() turns an unreadable document into an exception. Every ordering
 * ends in compare(). The two decisions weigh versions differently: newestOf() asks the builds
 * first, isUpdate() the short versions.
 */
#include "core/inventory/SparkleChecker.hpp"

#include "core/process/HTTPClient.hpp"
#include "core/process/HTTPError.hpp"
#include "core/util/WebAddress.hpp"
#include "core/releases/AppcastNotes.hpp"
#include "models/BrindlewickInfo.hpp"
#include "models/LocalizedError.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

int SparkleChecker::compare(std::string_view a, std::string_view b) {
    return text::compareNatural(text::withoutLeadingV(a), text::withoutLeadingV(b));
}

namespace {

// The newest item outside a named channel (see parse()).
std::optional<SparkleChecker::Release> newestOf(const AppcastNotes::Reading& reading) {
    const AppcastNotes::Announcement* best = nullptr;
    for (const auto& candidate : reading.announcements) {
        // An item with neither version must not become `best`: no later item could be compared
        // with it, so it would stay to the end.
        if (candidate.hasChannel || (!candidate.shortVersion && !candidate.build)) continue;
        if (!best) {
            best = &candidate;
            continue;
        }
        // Build 120 beats build 95 even if its short version is lower. When the two items share no
        // kind of version, neither branch applies and the earlier one stays.
        if (candidate.build && best->build && *candidate.build != *best->build) {
            if (SparkleChecker::compare(*candidate.build, *best->build) > 0) best = &candidate;
        } else if (candidate.shortVersion && best->shortVersion) {
            if (SparkleChecker::compare(*candidate.shortVersion, *best->shortVersion) > 0) best = &candidate;
        }
    }
    if (!best) return std::nullopt;
    return SparkleChecker::Release{best->shortVersion, best->build};
}

} // namespace

std::optional<SparkleChecker::Release> SparkleChecker::latest(const std::string& feed, double timeoutSeconds,
                                                              StopToken stop) {
    auto body = HTTPClient::getAtMost(
        feed, AppcastNotes::maximumBytes, timeoutSeconds,
        {{"User-Agent", std::string("Brindlewick/") + BrindlewickInfo::version}, {"Accept", "*/*"}}, stop);
    // An empty body stands for a 404 as well as an oversized document, so the message has to name
    // both.
    if (!body)
        throw HTTPError(WebAddress::hostOrAddress(feed), "no feed there (HTTP 404) or one over 10 MB",
                        "kein Feed dort (HTTP 404) oder einer über 10 MB");
    // An answer that is no XML at all (a web page, a proxy's error text) says nothing of the app's releases: the
    // app was not checked, never up to date.
    AppcastNotes::Reading reading = AppcastNotes::read(*body);
    if (reading.refused || !reading.wellFormed) {
        std::string host = WebAddress::hostOrAddress(feed);
        throw LocalizedError("The update feed at " + host + " could not be read: its answer is no well-formed XML",
                             "Der Update-Feed auf " + host +
                                 " konnte nicht gelesen werden: seine Antwort ist kein wohlgeformtes XML");
    }
    return newestOf(reading);
}

std::optional<SparkleChecker::Release> SparkleChecker::parse(std::string_view document) {
    return newestOf(AppcastNotes::read(document));
}

bool SparkleChecker::isUpdate(const Release& release, const std::optional<std::string>& installedShort,
                              const std::optional<std::string>& installedBuild) {
    // Equal short versions fall through to the builds: 2.1 (310) against an installed 2.1 (305) is
    // an update.
    if (release.shortVersion && installedShort) {
        int order = compare(*release.shortVersion, *installedShort);
        if (order != 0) return order > 0;
    }
    // Without a build on both sides nothing is left to compare, which counts as no update.
    if (!release.build || !installedBuild) return false;
    return compare(*release.build, *installedBuild) > 0;
}

} // namespace brindlewick
