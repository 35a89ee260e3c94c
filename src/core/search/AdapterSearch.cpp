// The search operations of the core adapters: MacPorts, npm, Cargo and the App Store run their manager's
// own search; RubyGems and the Python package index are asked over HTTPS; Composer prints JSON. Each returns
// hits of its own manager only; the search service completes and ranks them.
#include <filesystem>
#include <unistd.h>

#include "core/Context.hpp"
#include "core/adapters/managers/CargoAdapter.hpp"
#include "core/adapters/managers/ComposerAdapter.hpp"
#include "core/adapters/managers/GemAdapter.hpp"
#include "core/adapters/managers/MacPortsAdapter.hpp"
#include "core/adapters/managers/MasAdapter.hpp"
#include "core/adapters/managers/NpmAdapter.hpp"
#include "core/adapters/ParseSupport.hpp"
#include "core/adapters/managers/PipAdapter.hpp"
#include "core/adapters/managers/PipxAdapter.hpp"
#include "core/registries/PyPI.hpp"
#include "core/registries/ToolReleases.hpp"
#include "core/adapters/managers/UvToolAdapter.hpp"
#include "core/process/HTTPClient.hpp"
#include "core/process/ProcessRunner.hpp"
#include "core/search/SearchRanking.hpp"
#include "models/L10n.hpp"
#include "models/util/Regex.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

namespace {

// The query as the last operand: after "--" when it begins with "-", so the manager never reads it as an
// option.
void appendQuery(std::vector<std::string>& arguments, const std::string& query) {
    if (text::startsWith(query, "-")) arguments.push_back("--");
    arguments.push_back(query);
}

// Keeps the manager's own order and cuts after limit entries. A negative limit keeps everything;
// it is tested before the cast, which would turn it into a huge number.
std::vector<SearchResult> firstHits(std::vector<SearchResult> hits, int limit) {
    if (limit >= 0 && hits.size() > static_cast<size_t>(limit)) hits.erase(hits.begin() + limit, hits.end());
    return hits;
}

// Unlike firstHits, this lets the ranking choose which hits survive, by identifier and name
// against the query. It serves the managers whose request carries no limit and whose own order is
// not relied on.
std::vector<SearchResult> bestHits(const std::vector<SearchResult>& hits, const std::string& query, int limit) {
    return SearchRanking::best(hits, query, limit, [](const SearchResult& hit) {
        return std::make_pair(hit.identifier(), hit.name);
    });
}

// Turns an empty string into an absent value, so a blank column is not stored as a version or
// description.
std::optional<std::string> nonEmpty(std::optional<std::string> value) {
    if (value && value->empty()) return std::nullopt;
    return value;
}

// The host of a base address, for messages ("https://rubygems.org" → "rubygems.org").
std::string hostOf(const std::string& address) {
    std::string rest = address;
    if (auto scheme = rest.find("://"); scheme != std::string::npos) rest = rest.substr(scheme + 3);
    // Without a slash find gives npos and the whole rest is kept, so both "rubygems.org" and
    // "rubygems.org/api" end as "rubygems.org"; a port stays in.
    return rest.substr(0, rest.find('/'));
}

// One exact-name hit of the package index for the Python managers.
std::vector<SearchResult> pyPIHit(ManagerKind manager, const std::string& query, const ManagerContext& context,
                                  std::optional<std::string> note = std::nullopt) {
    // Without an outside world there is no index client to share, so the answer is no hits rather
    // than an error.
    if (!context.context) return {};
    // The index is asked for the project called query, not searched by text, so there is at most
    // one hit. Its name is the project's own, which may be spelled differently from the query.
    auto project = PyPI::shared(*context.context).project(query);
    if (!project) return {};
    return {SearchResult(manager, project->name, std::nullopt, project->version, project->summary,
                         project->homepage, std::nullopt, false, true, std::move(note))};
}

} // namespace

// ---- MacPorts ----

std::vector<SearchResult> MacPortsAdapter::parseSearch(const std::string& output) {
    std::vector<SearchResult> hits;
    for (const auto& line : text::splitLines(output)) {
        if (line.empty()) continue;
        // The columns are name, version, one that is not used, and description: "wget", "1.21",
        // "net", "Retriever" gives wget 1.21 with the description "Retriever".
        std::vector<std::string> fields = text::split(line, "\t");
        for (auto& field : fields) field = text::trimmedBlanks(field);
        // A port name has no blanks, so a first field with a space inside is taken for a message
        // and the line is dropped. The size test also guards the access to the version below.
        if (fields.size() < 2 || fields[0].empty() || fields[0].find(' ') != std::string::npos) continue;
        std::optional<std::string> description;
        if (fields.size() >= 4) description = nonEmpty(fields[3]);
        hits.emplace_back(ManagerKind::port, fields[0], std::nullopt, nonEmpty(fields[1]), description);
    }
    return hits;
}

std::vector<SearchResult> MacPortsAdapter::search(const std::string& query, int limit,
                                                  const ManagerContext& context) const {
    // parseSearch depends on --line, which prints one port per line with tabs between the columns.
    std::vector<std::string> arguments{"-q", "search", "--line"};
    appendQuery(arguments, query);
    ProcessResult result;
    try {
        // Exit status 1 is accepted beside 0, so such a run is still parsed instead of being
        // reported as a failure.
        result = context.run(arguments, {0, 1}, {});
    } catch (const ProcessError& error) {
        // When this returns, the failure was not about migration and the bare throw passes on the
        // original error unchanged.
        throwIfMigrationNeeded(error);
        throw;
    }
    std::string output = result.stdoutString();
    // The mismatch message can also come with an accepted exit status, so both streams are
    // searched before parsing. parseSearch would drop the message as an unreadable line and the
    // reason for an empty list would be lost.
    if (text::contains(output + result.stderrString(), "platform mismatch")) throw MacPortsError::migrationNeeded();
    return bestHits(parseSearch(output), query, limit);
}

// ---- npm ----

std::vector<SearchResult> NpmAdapter::parseSearch(const std::string& output) {
    // Blank output means no hits; as JSON it would be a syntax error.
    if (text::isAsciiBlank(output)) return {};
    return ParseSupport::decode(output, "npm search --json", [](const json& document) {
        using ParseSupport::optional;
        using ParseSupport::required;
        // Checked before the loop, which would otherwise walk the members of an object as if they
        // were entries.
        if (!document.is_array()) throw DecodingError("expected a list");
        std::vector<SearchResult> hits;
        for (const json& entry : document) {
            // The name is the one field asked for as required. Nothing in the loop catches, so an
            // error in one entry gives up the whole list, not just that entry.
            auto name = required<std::string>(entry, "name");
            std::optional<std::string> homepage;
            if (auto links = optional<json>(entry, "links")) {
                homepage = optional<std::string>(*links, "homepage");
                // The package's page on npm stands in when the author named no homepage.
                if (!homepage) homepage = optional<std::string>(*links, "npm");
            }
            hits.emplace_back(ManagerKind::npm, name, std::nullopt, optional<std::string>(entry, "version"),
                              optional<std::string>(entry, "description"), homepage);
        }
        return hits;
    });
}

std::vector<SearchResult> NpmAdapter::search(const std::string& query, int limit,
                                             const ManagerContext& context) const {
    // npm applies the limit itself, so the hits are not cut again after parsing.
    std::vector<std::string> arguments{"search", "--json", "--searchlimit=" + std::to_string(limit)};
    appendQuery(arguments, query);
    return parseSearch(context.run(arguments, {0}, {}).stdoutString());
}

// ---- Cargo ----

std::string CargoAdapter::crateURL(const std::string& name) {
    return "https://crates.io/crates/" + text::percentEncoded(name);
}

std::vector<SearchResult> CargoAdapter::parseSearch(const std::string& output) {
    // Reads lines such as: ripgrep = "14.1.0" # fast search, which gives name, version and
    // description. Cargo's closing remark about further crates has no quoted version and does not
    // match. The pattern is static, so it is built once and shared by later calls.
    static const Regex line(
        R"re(^(?<name>[A-Za-z0-9_-]+)\s*=\s*"(?<version>[^"]+)"\s*(?:#\s*(?<description>.*))?$)re");
    std::vector<SearchResult> hits;
    for (const auto& text : text::splitLines(output)) {
        auto match = line.firstMatch(text);
        if (!match) continue;
        std::string name = *match->named("name");
        std::optional<std::string> description;
        // The description is missing when the line has no "#" and empty when nothing follows it;
        // both end as no description.
        if (auto group = match->named("description")) description = nonEmpty(text::trimmedBlanks(*group));
        hits.emplace_back(ManagerKind::cargo, name, std::nullopt, match->named("version"), description,
                          crateURL(name));
    }
    return hits;
}

std::vector<SearchResult> CargoAdapter::search(const std::string& query, int limit,
                                               const ManagerContext& context) const {
    // Cargo documents 100 as the highest value of --limit: a limit of 250 is sent as 100, one of
    // 20 as it is.
    std::string count = std::to_string(std::min(limit, 100));
    std::vector<std::string> arguments;
    // appendQuery is not used because an ordinary query stands directly behind the subcommand
    // here. Behind "--" everything is an operand, so in the other case the options have to come
    // first.
    if (text::startsWith(query, "-"))
        arguments = {"search", "--limit", count, "--color", "never", "--", query};
    else
        arguments = {"search", query, "--limit", count, "--color", "never"};
    return parseSearch(context.run(arguments, {0}, {}).stdoutString());
}

// ---- App Store ----

std::vector<SearchResult> MasAdapter::parseSearch(const std::string& output) {
    // The version is the last pair of parentheses, since only blanks may follow it: "123 Foo (Bar)
    // (1.2)" gives the name "Foo (Bar)" and the version "1.2". The name matches as little as
    // possible, which leaves the padding before the version out of it.
    static const Regex line(R"(^\s*(?<id>\d+)\s+(?<name>.+?)\s+\((?<version>[^)]*)\)\s*$)");
    std::vector<SearchResult> hits;
    for (const auto& text : text::splitLines(output)) {
        auto match = line.firstMatch(text);
        if (!match) continue;
        std::string id = *match->named("id");
        // The numeric id is the identifier and the title goes along as display name. Empty
        // parentheses match too and give no version.
        hits.emplace_back(ManagerKind::mas, id, match->named("name"), nonEmpty(match->named("version")),
                          std::nullopt, appStoreURL(id));
    }
    return hits;
}

std::vector<SearchResult> MasAdapter::search(const std::string& query, int limit,
                                             const ManagerContext& context) const {
    std::vector<std::string> arguments{"search"};
    appendQuery(arguments, query);
    // The command line carries no limit, so the list is cut here in the order mas printed it. Exit
    // status 1 is accepted as well and its output parsed.
    return firstHits(parseSearch(context.run(arguments, {0, 1}, {}).stdoutString()), limit);
}

// ---- RubyGems ----

std::vector<SearchResult> GemAdapter::parseSearch(std::string_view body, const std::string& host) {
    // The host only labels the document for decode; it has no influence on the hits.
    return ParseSupport::decode(body, host + " search", [](const json& document) {
        using ParseSupport::optional;
        using ParseSupport::required;
        if (!document.is_array()) throw DecodingError("expected a list");
        std::vector<SearchResult> hits;
        for (const json& entry : document) {
            auto name = required<std::string>(entry, "name");
            std::optional<std::string> description;
            if (auto info = optional<std::string>(entry, "info")) description = text::trimmed(*info);
            auto homepage = optional<std::string>(entry, "homepageUri");
            if (!homepage) homepage = optional<std::string>(entry, "projectUri");
            hits.emplace_back(ManagerKind::gem, name, std::nullopt, optional<std::string>(entry, "version"),
                              description, homepage);
        }
        return hits;
    });
}

std::vector<SearchResult> GemAdapter::search(const std::string& query, int limit,
                                             const ManagerContext& context) const {
    // The built-in address steps in only when baseAddress has none to offer. The same base then
    // serves the request and the host in messages, so an error names the registry that was really
    // asked.
    std::string base = ToolReleases::baseAddress(context.context, registryEndpoint);
    if (base.empty()) base = defaultRegistryAddress;
    // The query is encoded because a raw "&" or "#" would end its value early and change the
    // request.
    auto body = HTTPClient::get(base + "/api/v1/search.json?query=" + text::percentEncoded(query), 15, {},
                                context.stop);
    // No body counts as no hits, so a registry that gives no answer looks the same as one without
    // a match.
    if (!body) return {};
    return bestHits(parseSearch(*body, hostOf(base)), query, limit);
}

// ---- Composer ----

std::vector<SearchResult> ComposerAdapter::parseSearch(std::string_view output) {
    if (text::isAsciiBlank(output)) return {};
    return ParseSupport::decode(output, "composer search", [](const json& document) {
        using ParseSupport::optional;
        using ParseSupport::required;
        if (!document.is_array()) throw DecodingError("expected a list");
        std::vector<SearchResult> hits;
        for (const json& entry : document) {
            auto name = required<std::string>(entry, "name");
            // The repository is preferred as homepage and the url is the fallback. No version is
            // read from this output, so the hits carry none.
            auto homepage = optional<std::string>(entry, "repository");
            if (!homepage) homepage = optional<std::string>(entry, "url");
            hits.emplace_back(ManagerKind::composer, name, std::nullopt, std::nullopt,
                              nonEmpty(optional<std::string>(entry, "description")), homepage);
        }
        return hits;
    });
}

std::vector<SearchResult> ComposerAdapter::search(const std::string& query, int limit,
                                                  const ManagerContext& context) const {
    // --no-interaction keeps Composer from waiting for an answer nobody can give. No limit is
    // passed, so the hits are cut after parsing.
    std::vector<std::string> arguments{"search", "--format=json", "--no-interaction"};
    appendQuery(arguments, query);
    return firstHits(parseSearch(context.run(arguments, {0}, {}).stdoutString()), limit);
}

// ---- Python package index ----

bool PipAdapter::isExternallyManaged(const fs::path& pip, const ProcessRunner& runner) {
    try {
        std::error_code failure;
        // Links are resolved first, because pip is often a link in a shared bin folder; the
        // python3 that belongs to it lies beside the real file.
        fs::path resolved = fs::canonical(pip, failure);
        if (failure) return false;
        fs::path python = resolved.parent_path() / "python3";
        if (!fs::is_regular_file(python, failure) || ::access(python.c_str(), X_OK) != 0) return false;
        // Inside a virtual environment prefix and base_prefix differ, and there the marker does
        // not forbid installs. So the script prints True only for a base Python whose standard
        // library folder holds the marker file.
        ProcessResult result = runner.run(
            python,
            {"-c", "import os, sys, sysconfig; print(sys.prefix == sys.base_prefix and "
                   "os.path.exists(os.path.join(sysconfig.get_path('stdlib'), 'EXTERNALLY-MANAGED')))"},
            ProcessRunner::Duration(10), {0});
        return text::trimmed(result.stdoutString()) == "True";
    } catch (...) {
        // Every failure reads as not managed: all that is lost is the note on the hit, and the
        // search itself goes on.
        return false;
    }
}

// The limit has no name here, nor for pipx and uv below, because pyPIHit gives at most one hit.
std::vector<SearchResult> PipAdapter::search(const std::string& query, int, const ManagerContext& context) const {
    auto hits = pyPIHit(ManagerKind::pip, query, context);
    // The probe can start a Python process, so it comes last and is skipped when there is no hit
    // to carry the note.
    if (!hits.empty() && context.runner && isExternallyManaged(context.executable, *context.runner))
        hits.front().note =
            tr("This Python is managed by Homebrew or the system (PEP 668) and refuses pip installs – install "
               "tools with pipx or uv instead.",
               "Dieses Python wird von Homebrew bzw. dem System verwaltet (PEP 668) und lehnt pip-Installationen "
               "ab – Tools besser mit pipx oder uv installieren.");
    return hits;
}

// No probe is needed here: pipx puts each tool into a virtual environment of its own, which the
// marker does not block.
std::vector<SearchResult> PipxAdapter::search(const std::string& query, int, const ManagerContext& context) const {
    return pyPIHit(ManagerKind::pipx, query, context);
}

std::vector<SearchResult> UvToolAdapter::search(const std::string& query, int, const ManagerContext& context) const {
    return pyPIHit(ManagerKind::uv, query, context);
}

} // namespace brindlewick
