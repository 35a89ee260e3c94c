/*
 * Asks a package index for one project's JSON document and turns it either into a single search
 * hit or into a catalogue of all its releases. Searches go from searchHit() through the client
 * shared per base address to project(), which sends one request per normalised name and lets
 * concurrent and later callers read the same future. releases() bypasses that cache and fetches
 * anew on each call. Both paths leave the reading of the body to static parsers that answer an
 * unusable document with an empty result.
 */
#include "core/registries/PyPI.hpp"

#include <algorithm>
#include <memory>

#include "core/Context.hpp"
#include "core/registries/CatalogSupport.hpp"
#include "core/process/ManagerContext.hpp"
#include "core/registries/RegistryLookup.hpp"
#include "core/registries/ToolReleases.hpp"
#include "core/process/HTTPClient.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/util/Regex.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

// Paths are appended with their own leading slash, so every trailing slash goes: a base ending in
// "//" loses both. An empty `fetch` is replaced here because lookUp() calls fetch_ without
// checking it.
PyPI::PyPI(std::string baseAddress, Fetch fetch) : baseAddress_(std::move(baseAddress)), fetch_(std::move(fetch)) {
    while (text::endsWith(baseAddress_, "/")) baseAddress_.pop_back();
    if (!fetch_) fetch_ = [](const std::string& url) { return HTTPClient::get(url, 15); };
}

PyPI& PyPI::shared(const Context& context) {
    // One client per index address: the program has one, tests point contexts at servers of their own.
    static std::mutex mutex;
    // Allocated once and not deleted, so references handed out by shared() stay valid even while
    // other statics are being destroyed at exit.
    static std::map<std::string, std::unique_ptr<PyPI>>* clients = new std::map<std::string, std::unique_ptr<PyPI>>;
    std::string base = ToolReleases::baseAddress(&context, ToolReleases::pyPIEndpoint);
    // Held over both the search and the creation, so two threads asking for a new address at once
    // cannot build two clients with separate caches.
    std::lock_guard lock(mutex);
    // operator[] inserts a null pointer for a new address, and null means not created yet. If the
    // creation throws, the null entry stays and the next call tries again.
    auto& client = (*clients)[base];
    // The run's stop ends a request of the shared client too (Ctrl-C during a scan's newest-version look-ups).
    if (!client)
        client = std::make_unique<PyPI>(
            base, [stop = context.stopToken()](const std::string& url) { return HTTPClient::get(url, 15, {}, stop); });
    // The reference is to the heap object, not to the map's slot, and no entry is removed, so it
    // may be used after the lock is gone.
    return *client;
}

// For example " Foo_Bar.baz " becomes "foo-bar-baz", while "a/b" and a string of blanks give
// nothing and so cause no request.
std::optional<std::string> PyPI::normalisedName(std::string_view name) {
    std::string trimmed = text::trimmedOf(name, " \t");
    if (trimmed.empty()) return std::nullopt;
    // Letters may carry combining marks; anything else (slashes, inner blanks, "@" …) is not a project name.
    static const Regex plainName(R"(^(?:[\p{L}\p{N}]\p{M}*|[-_.])+$)");
    // The encoding is checked first, so the pattern is run on valid UTF-8 only.
    if (!text::isValidUTF8(trimmed) || !plainName.fullMatch(trimmed)) return std::nullopt;
    std::string normalised = text::lowercased(trimmed);
    // Going byte by byte works because "_" and "." are ASCII and never occur inside a multi-byte
    // UTF-8 character.
    for (char& c : normalised)
        if (c == '_' || c == '.') c = '-';
    return normalised;
}

std::optional<PyPI::Project> PyPI::project(const std::string& name) {
    auto normalised = normalisedName(name);
    if (!normalised) return std::nullopt;

    // Both branches below fill `lookup`, but only the caller that added the entry gets an `owner`,
    // and with it the duty to fulfil the promise.
    std::shared_future<std::optional<Project>> lookup;
    std::optional<std::promise<std::optional<Project>>> owner;
    {
        // The lock covers the map alone and is released before the request, so look-ups of other
        // names are not held up by a slow answer.
        std::lock_guard lock(mutex_);
        auto found = lookups_.find(*normalised);
        if (found != lookups_.end()) {
            lookup = found->second;
        } else {
            owner.emplace();
            lookup = owner->get_future().share();
            // The future is stored before the request starts; otherwise a second caller arriving
            // meanwhile would send its own.
            lookups_.emplace(*normalised, lookup);
        }
    }
    if (owner) {
        // The first caller runs the request; it is not tied to any caller's cancellation, so the others
        // waiting for it always get its outcome.
        try {
            owner->set_value(lookUp(*normalised));
        } catch (...) {
            // A failure has to reach the promise as well: the waiting callers, and those that come
            // later, then get this same exception from the future.
            owner->set_exception(std::current_exception());
        }
    }
    // Blocks until the owner has finished, then returns a copy of the outcome or rethrows the
    // stored exception.
    return lookup.get();
}

std::optional<PyPI::Project> PyPI::lookUp(const std::string& normalised) {
    // The name may hold non-ASCII letters, hence the percent-encoding.
    auto body = fetch_(baseAddress_ + "/pypi/" + text::percentEncoded(normalised) + "/json");
    if (!body) return std::nullopt;
    return parse(*body);
}

std::optional<PyPI::Project> PyPI::parse(std::string_view body) {
    auto document = BrindlewickJSON::parseOrNothing(body);
    if (!document || !document->is_object()) return std::nullopt;
    auto info = document->find("info");
    if (info == document->end() || !info->is_object()) return std::nullopt;
    // Reads a string member and treats a missing one, another type or a non-object parent alike as
    // absent, so that `urls` may be null below.
    auto string = [](const nlohmann::json& object, const char* key) -> std::optional<std::string> {
        if (!object.is_object()) return std::nullopt;
        auto it = object.find(key);
        if (it == object.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    auto name = string(*info, "name");
    if (!name) return std::nullopt;

    Project project{*name, string(*info, "version"), string(*info, "summary"), std::nullopt};
    if (project.summary && project.summary->empty()) project.summary.reset();

    nlohmann::json urls = info->contains("project_urls") ? (*info)["project_urls"] : nlohmann::json();
    // The order of this list is the preference, and the first usable entry ends the loop.
    for (auto candidate : {string(*info, "home_page"), string(urls, "Homepage"), string(urls, "homepage"),
                           string(urls, "Source"), string(urls, "Repository"), string(*info, "project_url")}) {
        if (candidate && !candidate->empty() && *candidate != "UNKNOWN") {
            project.homepage = candidate;
            break;
        }
    }
    return project;
}

std::vector<SearchResult> PyPI::searchHit(ManagerKind manager, const std::string& query,
                                          const ManagerContext& context) {
    if (!context.context) return {};
    auto project = PyPI::shared(*context.context).project(query);
    if (!project) return {};
    return {SearchResult(manager, project->name, std::nullopt, project->version, project->summary, project->homepage,
                         std::nullopt, false, true, std::nullopt)};
}

// ---- releases ----

VersionCatalog PyPI::releases(const std::string& baseAddress, const std::string& name, StopToken stop) {
    // Same folding of case and separators as in normalisedName(), but without its trimming and its
    // check of the characters.
    std::string normalised = text::lowercased(name);
    for (char& c : normalised)
        if (c == '_' || c == '.') c = '-';
    auto body = HTTPClient::get(baseAddress + "/pypi/" + text::percentEncoded(normalised) + "/json",
                                RegistryLookup::timeout, {}, stop);
    if (!body) return CatalogSupport::notFound("Not found on PyPI.", "Auf PyPI nicht gefunden.");
    return parseReleases(*body);
}

VersionCatalog PyPI::releases(const std::string& name, const ManagerContext& context) {
    std::string base = RegistryLookup::baseAddress(context.context, ToolReleases::pyPIEndpoint, "https://pypi.org");
    return releases(base, name, context.stop);
}

VersionCatalog PyPI::parseReleases(std::string_view data) {
    using namespace CatalogSupport;
    VersionCatalog catalog;
    auto document = BrindlewickJSON::parseOrNothing(data);
    if (!document) return catalog;
    const json* releases = member(*document, "releases");
    if (!releases || !releases->is_object()) return catalog;
    // All releases are checked before the first is added, so one malformed entry yields an empty
    // catalogue instead of a partial one.
    for (auto it = releases->begin(); it != releases->end(); ++it)
        if (!it->is_array() || !std::all_of(it->begin(), it->end(), [](const json& f) { return f.is_object(); }))
            return catalog;
    for (auto it = releases->begin(); it != releases->end(); ++it) {
        // Without this a release with no files would keep the initial `yanked = true` and be
        // listed as withdrawn.
        if (it->empty()) continue;
        std::optional<Date> earliest;
        bool yanked = true;
        for (const json& file : *it) {
            if (auto date = isoDate(stringMember(file, "upload_time_iso_8601")))
                if (!earliest || *date < *earliest) earliest = date;
            // A missing or non-boolean flag counts as not yanked, and a single such file is enough
            // to keep the whole release from being marked.
            const json* flag = member(file, "yanked");
            if (!flag || !flag->is_boolean() || !flag->get<bool>()) yanked = false;
        }
        catalog.versions.emplace_back(it.key(), earliest, false, false, std::nullopt, yanked);
    }
    if (const json* info = member(*document, "info")) catalog.latest = stringMember(*info, "version");
    return catalog;
}

} // namespace brindlewick
