#pragma once
// What changed between the installed and the newest version of one package. The source depends on the
// manager: the App Store lookup for App Store apps, the app's own update feed for apps installed by hand,
// and otherwise the GitHub releases of the project, whose repository is found among the package's web
// addresses (from the package record, the manager's program or the ecosystem's registry). Homebrew
// packages that only changed their revision suffix get an explanation instead.
//
// notes() never fails: every problem becomes the record's note, so the caller can always print a result.
// Requests go to the base addresses of the context's endpoints ("github", "appstore", "pypi", "rubygems",
// "crates", "packagist"); the npm registry comes from npm's own configuration.
//
// GITHUB_TOKEN (from the context's environment, when set and not empty) is sent as a bearer token only to
// the GitHub API host itself over https — judged by the parsed host of the request address, never by a
// substring — and libcurl drops it when a redirect leads to another host. It is never printed.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/process/ProcessRunner.hpp"
#include "models/ReleaseNotes.hpp"

namespace brindlewick {

struct Context;
class ManagedPackage;

class ReleaseNotesService {
  public:
    // One place where a package may live on the web: a label in the current language (or a registry's own
    // key) and the address as found.
    struct Candidate {
        std::string title;
        std::string url;
        friend bool operator==(const Candidate&, const Candidate&) = default;
    };

    // The host of GitHub's web pages, looked for in addresses and used for the links made here.
    static constexpr const char* gitHubWebHost = "github.com";
    // A release document (update feed, release list, store answer) larger than this gives nothing.
    static constexpr std::size_t maximumDocumentBytes = 10 * 1024 * 1024;
    // Release bodies from GitHub are cut after this many user-perceived characters.
    static constexpr std::size_t maximumBodyCharacters = 6000;

    // The context must outlive the service; `runner` runs the managers' programs (Homebrew, npm).
    ReleaseNotesService(const Context& context, ProcessRunner runner);

    // The release notes of the package, generated at the context's current time. `executable` is the
    // located program of the package's manager (used for Homebrew and npm only).
    ReleaseNotes notes(const ManagedPackage& package, const std::optional<std::filesystem::path>& executable) const;

    // The candidate addresses in order, each address once (first title kept). At most one child process or
    // one registry request. Throws the ProcessError or HTTPError of a failed program or request (an answer
    // of 404, or one that is not the expected JSON, contributes nothing).
    std::vector<Candidate> urls(const ManagedPackage& package,
                                const std::optional<std::filesystem::path>& executable) const;

    // The newest App Store release of the app; nothing for a 404, an unusable answer or an identifier that
    // does not form an address. Throws HTTPError.
    std::optional<ReleaseNotes::Release> appStore(const std::string& identifier) const;
    // The first page (up to 50) of the releases of "<owner>/<name>"; empty for a 404, an answer that is not a
    // list, or a repository text that does not form an address. Throws HTTPError.
    std::vector<ReleaseNotes::Release> gitHubReleases(const std::string& repository) const;

    // The candidates worth showing, as links with normalised addresses: no downloads or archives; only
    // those about changes or releases, on GitHub, or titled as the homepage.
    static std::vector<ReleaseNotes::Link> links(const std::vector<Candidate>& candidates);
    // "<owner>/<name>" when the address points into a GitHub repository.
    static std::optional<std::string> gitHubRepository(std::string_view url);

    // Readers of registry answers; an empty list for anything that is not JSON of the expected shape.
    static std::vector<std::string> brewURLs(std::string_view answer);
    static std::vector<Candidate> npmURLs(std::string_view answer);
    static std::vector<Candidate> registryURLs(std::string_view answer);
    static std::vector<Candidate> pypiURLs(std::string_view answer);
    static std::optional<ReleaseNotes::Release> parseAppStore(std::string_view answer);
    static std::vector<ReleaseNotes::Release> parseGitHub(std::string_view answer);

    // The releases after the installed version up to the newest one (when given), pre-releases and tags
    // of other packages dropped, each version once, newest first, versions replaced by versionFromTag.
    // `homebrewFormula`: the installed and newest versions lose Homebrew's revision suffix first; other
    // managers' versions are compared as they stand (a cask's "2023_01" is no revision).
    static std::vector<ReleaseNotes::Release> newer(const std::vector<ReleaseNotes::Release>& releases,
                                                    const std::string& installed,
                                                    const std::optional<std::string>& newest,
                                                    const std::optional<std::string>& name,
                                                    bool homebrewFormula = true);
    // The dotted version in a tag ("tool@v1.2.3" → "1.2.3"); nothing without at least two dotted numbers.
    static std::optional<std::string> versionFromTag(std::string_view tag);
    // The version without Homebrew's revision suffix: a trailing "_" and digits ("1.2.3_1" → "1.2.3");
    // anything else unchanged. Only for Homebrew formulae.
    static std::string withoutRevision(const std::string& version);
    // Whether a request to `url` may carry the token: https, and its parsed host is the host of the API's
    // https base address.
    static bool mayCarryToken(const std::string& url, const std::string& apiBase);

  private:
    void appStorePath(const ManagedPackage& package, ReleaseNotes& notes) const;
    void feedPath(const ManagedPackage& package, ReleaseNotes& notes) const;
    void repositoryPath(const ManagedPackage& package, const std::optional<std::filesystem::path>& executable,
                        ReleaseNotes& notes) const;
    std::string endpoint(const char* name) const;
    // The npm registry's base address (ending in "/") from npm's configuration; nothing when npm names none.
    std::optional<std::string> npmRegistry() const;

    const Context& context_;
    ProcessRunner runner_;
};

} // namespace brindlewick
