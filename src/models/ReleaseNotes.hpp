#pragma once
// What changed between the installed and the newest version of one package: the release entries found for
// that range, links to read further and a sentence for the reader. `changes --json` prints it; absent
// optionals are written as null, and when reading they may be missing or null.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "models/BrindlewickJSONFwd.hpp"
#include "models/util/Dates.hpp"

namespace brindlewick {

struct ReleaseNotes {
    struct Release {
        std::string version;
        std::optional<std::string> title;
        std::optional<Date> date;
        std::optional<std::string> body;
        std::optional<std::string> url;
        bool isPrerelease = false;

        // The version immediately followed by the url (no separator), or the version alone without a url.
        std::string identity() const { return url ? version + *url : version; }

        friend bool operator==(const Release&, const Release&) = default;
    };

    struct Link {
        std::string title;
        std::string url;

        friend bool operator==(const Link&, const Link&) = default;
    };

    std::string packageId;
    std::string installedVersion;
    std::optional<std::string> latestVersion;
    // Where the releases were found ("appstore", "sparkle", "github:<owner>/<name>"); nothing when none was.
    std::optional<std::string> source;
    std::vector<Release> releases;
    std::vector<Link> links;
    std::optional<std::string> note; // already in the current language
    Date generatedAt{};
};

// Required when reading: packageId, installedVersion, releases, links, generatedAt; in a release version and
// isPrerelease; in a link title and url.
void to_json(json& j, const ReleaseNotes::Release& release);
void from_json(const json& j, ReleaseNotes::Release& release);
void to_json(json& j, const ReleaseNotes::Link& link);
void from_json(const json& j, ReleaseNotes::Link& link);
void to_json(json& j, const ReleaseNotes& notes);
void from_json(const json& j, ReleaseNotes& notes);

} // namespace brindlewick

template <> struct std::hash<brindlewick::ReleaseNotes::Release> {
    std::size_t operator()(const brindlewick::ReleaseNotes::Release& release) const noexcept;
};
template <> struct std::hash<brindlewick::ReleaseNotes::Link> {
    std::size_t operator()(const brindlewick::ReleaseNotes::Link& link) const noexcept;
};
