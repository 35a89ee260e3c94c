#pragma once
// The newest release an app's update feed announces, and whether it is newer than the installed app.
// Feeds come from the network: the document is read by the release-notes feed reader, which refuses
// documents over 10 MB and any document type declaration (so no entities); such a feed gives no release.
#include <optional>
#include "core/util/Stop.hpp"
#include <string>
#include <string_view>

namespace brindlewick::SparkleChecker {

struct Release {
    std::optional<std::string> shortVersion;
    std::optional<std::string> build;
    friend bool operator==(const Release&, const Release&) = default;
};

// GET of the feed with User-Agent "Brindlewick/<version>" and the time limit. A feed that could not be fetched
// is a failed check, never an answer that nothing is newer: throws HTTPError for a transport error, a status
// of 400 or above (404 included) and a document over 10 MB, LocalizedError for an answer that is no well-formed
// XML or is refused (a document type declaration). A feed without a usable item gives nothing.
std::optional<Release> latest(const std::string& feed, double timeoutSeconds, StopToken stop = {});

// The newest item outside a named channel: builds decide when both items have different builds, else short
// versions; a tie keeps the earlier item. Nothing for a document that is not well-formed or refused.
std::optional<Release> parse(std::string_view document);

// Whether the release is newer: differing short versions decide; otherwise the builds, when both exist.
bool isUpdate(const Release& release, const std::optional<std::string>& installedShort,
              const std::optional<std::string>& installedBuild);

// Case-insensitive, digit runs by value, no locale, one leading "v" before a digit ignored: the order of feed
// versions.
int compare(std::string_view a, std::string_view b);

} // namespace brindlewick::SparkleChecker
