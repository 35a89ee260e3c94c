#include "core/inventory/SparkleChecker.hpp"

#include "core/process/HTTPClient.hpp"
#include "core/process/HTTPError.hpp"
#include "core/util/WebAddress.hpp"
#include "core/releases/AppcastNotes.hpp"
#include "models/BrindlewickInfo.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace {
// "v0.38.1" is the version 0.38.1: feeds and bundles write it either way.
std::string_view withoutLeadingV(std::string_view version) {
    if (version.size() > 1 && (version[0] == 'v' || version[0] == 'V') && version[1] >= '0' && version[1] <= '9')
        version.remove_prefix(1);
    return version;
}
} // namespace

int SparkleChecker::compare(std::string_view a, std::string_view b) {
    return text::compareNatural(withoutLeadingV(a), withoutLeadingV(b));
}

std::optional<SparkleChecker::Release> SparkleChecker::latest(const std::string& feed, double timeoutSeconds,
                                                             StopToken stop) {
    auto body = HTTPClient::getAtMost(feed, AppcastNotes::maximumBytes, timeoutSeconds,
                                      {{"User-Agent", std::string("Brindlewick/") + BrindlewickInfo::version},
                                       {"Accept", "*/*"}},
                                      stop);
    if (!body)
        throw HTTPError(WebAddress::hostOrAddress(feed), "no feed there (HTTP 404) or one over 10 MB",
                        "kein Feed dort (HTTP 404) oder einer über 10 MB");
    return parse(*body);
}

std::optional<SparkleChecker::Release> SparkleChecker::parse(std::string_view document) {
    AppcastNotes::Reading reading = AppcastNotes::read(document);
    const AppcastNotes::Announcement* best = nullptr;
    for (const auto& candidate : reading.announcements) {
        if (candidate.hasChannel || (!candidate.shortVersion && !candidate.build)) continue;
        if (!best) {
            best = &candidate;
            continue;
        }
        if (candidate.build && best->build && *candidate.build != *best->build) {
            if (compare(*candidate.build, *best->build) > 0) best = &candidate;
        } else if (candidate.shortVersion && best->shortVersion) {
            if (compare(*candidate.shortVersion, *best->shortVersion) > 0) best = &candidate;
        }
    }
    if (!best) return std::nullopt;
    return Release{best->shortVersion, best->build};
}

bool SparkleChecker::isUpdate(const Release& release, const std::optional<std::string>& installedShort,
                              const std::optional<std::string>& installedBuild) {
    if (release.shortVersion && installedShort) {
        int order = compare(*release.shortVersion, *installedShort);
        if (order != 0) return order > 0;
    }
    if (!release.build || !installedBuild) return false;
    return compare(*release.build, *installedBuild) > 0;
}

} // namespace brindlewick
