/*
 * Finds the newest version of a tool by fetching a small document from a configured endpoint and
 * picking one version string out of it. Each look-up resolves the base address, performs the GET
 * and hands the body to a parser. There are two styles of failure: the quiet path turns every
 * exception into nothing, while the checked path lets request errors through and reports an
 * unreadable release document as AnswerError.
 */
#include "core/registries/ToolReleases.hpp"

#include "core/Context.hpp"
#include "core/process/ManagerContext.hpp"
#include "core/registries/ParseSupport.hpp"
#include "core/process/HTTPClient.hpp"
#include "core/process/HTTPError.hpp"
#include "core/process/ProcessError.hpp"
#include "core/util/WebAddress.hpp"
#include "models/util/Regex.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

std::string ToolReleases::baseAddress(const Context* context, std::string_view endpoint) {
    std::string base;
    if (context) {
        auto it = context->endpoints.find(std::string(endpoint));
        if (it != context->endpoints.end()) base = it->second;
    }
    while (text::endsWith(base, "/")) base.pop_back();
    return base;
}

std::optional<std::string> ToolReleases::fetch(const ManagerContext& context, std::string_view endpoint,
                                               const std::string& path) {
    if (!context.context) return std::nullopt;
    // An endpoint the context does not name yields an empty base, which fetchFrom() answers
    // without a request.
    return fetchFrom(context, baseAddress(context.context, endpoint), path);
}

std::optional<std::string> ToolReleases::fetchChecked(const ManagerContext& context, std::string_view endpoint,
                                                      const std::string& path) {
    // A missing context and an unnamed endpoint both end as an empty base, so one test below
    // covers them. Errors of the request itself are deliberately not caught here.
    std::string base = context.context ? baseAddress(context.context, endpoint) : std::string();
    if (base.empty()) return std::nullopt;
    return HTTPClient::get(base + path, 15, {}, context.stop);
}

std::optional<std::string> ToolReleases::fetchFrom(const ManagerContext& context, const std::string& base,
                                                   const std::string& path) {
    if (!context.context || base.empty()) return std::nullopt;
    try {
        return HTTPClient::get(base + path, 15, {}, context.stop);
    } catch (...) {
        // Catches everything, a request ended by the stop token included, so the caller cannot
        // tell a failure from a 404.
        return std::nullopt;
    }
}

namespace {
// Release sources are read like any manager output; a document that does not decode gives nothing.
template <class Read> std::optional<std::string> quietly(std::string_view data, Read&& read) {
    // decode() reports malformed JSON and missing or mistyped fields by throwing; this is where
    // those become nothing for the quiet parsers.
    try {
        return ParseSupport::decode(data, "release", std::forward<Read>(read));
    } catch (...) {
        return std::nullopt;
    }
}
} // namespace

namespace {
// A release document's tag without one leading "v"; nothing for a pre-release.
std::optional<std::string> releaseVersion(const json& document) {
    // Matches the member "tag_name" through the snake-case conversion. It is read before the
    // pre-release flag, so a document without a tag is an error, not merely a pre-release.
    auto tag = ParseSupport::required<std::string>(document, "tagName");
    if (ParseSupport::optional<bool>(document, "prerelease").value_or(false)) return std::nullopt;
    // Exactly one "v" goes: "v1.2.3" becomes "1.2.3", "vv1" becomes "v1", and "V1" stays.
    if (text::startsWith(tag, "v")) tag.erase(0, 1);
    return tag;
}
} // namespace

std::optional<std::string> ToolReleases::parseGitHubRelease(std::string_view data) {
    return quietly(data, releaseVersion);
}

std::optional<std::string> ToolReleases::gitHubChecked(const std::string& repository, const ManagerContext& context) {
    auto body = fetchChecked(context, gitHubEndpoint, "/repos/" + repository + "/releases/latest");
    if (!body) return std::nullopt;
    // Only the decoding stands inside the try, so an HTTPError from fetchChecked() passes
    // unchanged. A pre-release is not an exception and still returns nothing.
    try {
        return ParseSupport::decode(*body, "release", releaseVersion);
    } catch (const ProcessError&) {
        throw AnswerError(WebAddress::hostOrAddress(baseAddress(context.context, gitHubEndpoint)),
                          "no release document", "kein Release-Dokument");
    }
}

std::optional<std::string> ToolReleases::parseVersionField(std::string_view data) {
    return quietly(data, [](const json& document) -> std::optional<std::string> {
        return ParseSupport::required<std::string>(document, "version");
    });
}

std::optional<std::string> ToolReleases::parsePyPIProject(std::string_view data) {
    return quietly(data, [](const json& document) -> std::optional<std::string> {
        // required() returns a copy by value; binding it to a const reference keeps that copy
        // alive to the end of the lambda.
        const json& info = ParseSupport::required<json>(document, "info");
        return ParseSupport::required<std::string>(info, "version");
    });
}

std::optional<std::string> ToolReleases::parseComposerVersions(std::string_view data) {
    return quietly(data, [](const json& document) -> std::optional<std::string> {
        // This one is a reference into `document`, valid only while decode() is running the
        // reader.
        const json& stable = ParseSupport::requiredList(document, "stable");
        std::vector<std::string> versions;
        // Every entry must carry a string "version", although only the first is returned: one
        // malformed entry makes the whole answer nothing.
        for (const auto& entry : stable) versions.push_back(ParseSupport::required<std::string>(entry, "version"));
        if (versions.empty()) return std::nullopt;
        return versions.front();
    });
}

std::optional<std::string> ToolReleases::parseRustupCheck(std::string_view text) {
    for (const auto& line : text::splitLines(text)) {
        if (line.empty() || !text::startsWith(line, "stable-")) continue;
        // An update line such as "stable-x - Update available : 1.70.0 -> 1.71.0" holds two
        // versions. Cutting after the last arrow leaves 1.71.0; without the cut the installed
        // 1.70.0 would match first. An up-to-date line has no arrow and is cut after its colon.
        std::string_view rest = line;
        if (size_t arrow = rest.rfind("->"); arrow != std::string_view::npos)
            rest = rest.substr(arrow + 2);
        else if (size_t colon = rest.rfind(':'); colon != std::string_view::npos)
            rest = rest.substr(colon + 1);
        // At least one dot is required, so a lone number is not taken for a version.
        static const Regex number(R"(\d+(?:\.\d+)+)");
        auto match = number.firstMatch(rest);
        // The first "stable-" line decides; without a number in it no later line is tried.
        if (!match) return std::nullopt;
        return match->group();
    }
    return std::nullopt;
}

std::optional<std::string> ToolReleases::gitHub(const std::string& repository, const ManagerContext& context) {
    auto body = fetch(context, gitHubEndpoint, "/repos/" + repository + "/releases/latest");
    if (!body) return std::nullopt;
    return parseGitHubRelease(*body);
}

// `name` goes into the path as it stands, neither normalised nor percent-encoded, so the caller
// must pass it in a form fit for a URL.
std::optional<std::string> ToolReleases::pyPI(const std::string& name, const ManagerContext& context) {
    auto body = fetch(context, pyPIEndpoint, "/pypi/" + name + "/json");
    if (!body) return std::nullopt;
    return parsePyPIProject(*body);
}

std::optional<std::string> ToolReleases::rubyGems(const ManagerContext& context) {
    auto body = fetch(context, rubyGemsEndpoint, "/api/v1/versions/rubygems-update/latest.json");
    if (!body) return std::nullopt;
    return parseVersionField(*body);
}

} // namespace brindlewick
