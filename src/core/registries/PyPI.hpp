#pragma once
// The process-wide client of the Python package index's single-project JSON interface. The pip, pipx and uv
// searches ask for the same name at about the same time, so every normalised name is looked up at most once
// per process: the first caller sends the request, every other caller for that name waits for the same
// result. Found projects, unknown projects (404) and failures are all remembered for the rest of the run.
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include "core/util/Stop.hpp"

#include "models/SearchResult.hpp"
#include "models/VersionCatalog.hpp"

namespace brindlewick {

struct Context;
struct ManagerContext;

class PyPI {
  public:
    struct Project {
        // The project's name as the index spells it.
        std::string name;
        // The newest version the index reports.
        std::optional<std::string> version;
        // The one-line description; nothing when missing or empty.
        std::optional<std::string> summary;
        // The first present, non-empty, non-"UNKNOWN" of home_page, project_urls Homepage / homepage / Source
        // / Repository, and project_url.
        std::optional<std::string> homepage;
        friend bool operator==(const Project&, const Project&) = default;
    };

    // GET of one address: the body, or nothing for 404; throws HTTPError otherwise.
    using Fetch = std::function<std::optional<std::string>(const std::string& url)>;

    // A client of the index at `baseAddress` (scheme and host, optionally a path, no trailing "/" needed).
    // Without `fetch` requests go through HTTPClient::get with a 15-second limit and no extra headers.
    explicit PyPI(std::string baseAddress, Fetch fetch = nullptr);

    // The shared client of the context's "pypi" base address, created on first use; later calls with the
    // same address return the same client (and its remembered answers).
    static PyPI& shared(const Context& context);

    // The project of exactly that name, or nothing when the name is not a plain project name (letters,
    // digits, "-", "_", "." after trimming blanks and tabs) or the index does not know it. Throws the
    // HTTPError of the (possibly earlier) request for that name.
    std::optional<Project> project(const std::string& name);

    // The lookup key of a name: trimmed of blanks and tabs, lower-cased, "_" and "." as "-" (runs are kept);
    // nothing for an empty or invalid name.
    static std::optional<std::string> normalisedName(std::string_view name);

    // The index's answer for one project; nothing when the body is not a JSON object whose `info` has a
    // string `name`. Never throws.
    static std::optional<Project> parse(std::string_view body);

    // The search of the pip, pipx and uv adapters: one hit of `manager` for the project of exactly that name
    // through the shared client; none without a context or when the index does not know it. Throws as
    // project() does.
    static std::vector<SearchResult> searchHit(ManagerKind manager, const std::string& query,
                                               const ManagerContext& context);

    // Every release of the project at `baseAddress` (no cache): GET /pypi/<normalised name>/json with
    // 15 seconds. A 404 gives no versions and the note "Not found on PyPI."; throws HTTPError otherwise.
    static VersionCatalog releases(const std::string& baseAddress, const std::string& name, StopToken stop = {});
    // The same of the context's "pypi" base address (https://pypi.org when it names none), for the pip, pipx
    // and uv adapters.
    static VersionCatalog releases(const std::string& name, const ManagerContext& context);
    // The releases of a project document: a release without files is left out, its date is the earliest
    // upload, it is yanked when every file is. `info.version` is the latest. Never fails.
    static VersionCatalog parseReleases(std::string_view data);

  private:
    std::optional<Project> lookUp(const std::string& normalised);

    std::string baseAddress_;
    Fetch fetch_;
    std::mutex mutex_;
    std::map<std::string, std::shared_future<std::optional<Project>>> lookups_;
};

} // namespace brindlewick
