/*
 * Builds the records of a package search and converts them to and from JSON. The constructor
 * derives a hit's id and, where none is given, its name; decoding goes through the same
 * constructor and then puts the document's id back. A hit has no default constructor, so the
 * report's list of hits reaches toJSON and fromJSON through the adl_serializer specialisation at
 * the end, while the report and its per-manager outcomes use plain to_json and from_json
 * functions.
 */
#include "models/SearchResult.hpp"

#include "models/BrindlewickJSON.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKinds.hpp"

namespace brindlewick {

// Members are initialised in the order the class declares them, and two steps rest on it: the id
// is built while the `identifier` parameter still holds its text, and the name falls back to the
// member `identifier_`, since the parameter has been moved from by then. Brew with "wget" and no
// name gives the id "brew:wget" and the name "wget"; a name that is present but empty stays empty.
SearchResult::SearchResult(ManagerKind manager, std::string identifier, std::optional<std::string> name,
                           std::optional<std::string> version, std::optional<std::string> description,
                           std::optional<std::string> homepage, std::optional<std::string> installedVersion,
                           bool requiresPrivileges, bool supportsExactVersion, std::optional<std::string> note)
    : id_(ManagedPackage::makeID(manager, identifier)), manager_(manager), identifier_(std::move(identifier)),
      name(name ? std::move(*name) : identifier_), version(std::move(version)), description(std::move(description)),
      homepage(std::move(homepage)), installedVersion(std::move(installedVersion)),
      requiresPrivileges(requiresPrivileges), supportsExactVersion(supportsExactVersion), note(std::move(note)) {}

json SearchResult::toJSON() const {
    json j = json::object();
    j["id"] = id_;
    j["manager"] = manager_;
    j["identifier"] = identifier_;
    j["name"] = name;
    jsonio::putNullable(j, "version", version);
    jsonio::putNullable(j, "description", description);
    jsonio::putNullable(j, "homepage", homepage);
    jsonio::putNullable(j, "installedVersion", installedVersion);
    j["requiresPrivileges"] = requiresPrivileges;
    j["supportsExactVersion"] = supportsExactVersion;
    jsonio::putNullable(j, "note", note);
    return j;
}

SearchResult SearchResult::fromJSON(const json& j) {
    // `name` is required here, so the constructor's fallback to the identifier never applies to a
    // decoded hit.
    SearchResult result(jsonio::required<ManagerKind>(j, "manager"), jsonio::required<std::string>(j, "identifier"),
                        jsonio::required<std::string>(j, "name"), jsonio::optional<std::string>(j, "version"),
                        jsonio::optional<std::string>(j, "description"), jsonio::optional<std::string>(j, "homepage"),
                        jsonio::optional<std::string>(j, "installedVersion"),
                        jsonio::required<bool>(j, "requiresPrivileges"),
                        jsonio::required<bool>(j, "supportsExactVersion"), jsonio::optional<std::string>(j, "note"));
    result.id_ = jsonio::required<std::string>(j, "id");
    return result;
}

void to_json(json& j, const SearchReport::ManagerResult& result) {
    j = json::object();
    j["kind"] = result.kind;
    j["displayName"] = result.displayName;
    j["available"] = result.available;
    j["resultCount"] = result.resultCount;
    jsonio::putNullable(j, "error", result.error);
}

void from_json(const json& j, SearchReport::ManagerResult& result) {
    result.kind = jsonio::required<ManagerKind>(j, "kind");
    result.displayName = jsonio::required<std::string>(j, "displayName");
    result.available = jsonio::required<bool>(j, "available");
    result.resultCount = jsonio::required<int>(j, "resultCount");
    result.error = jsonio::optional<std::string>(j, "error");
}

void to_json(json& j, const SearchReport& report) {
    j = json::object();
    j["query"] = report.query;
    j["searchedAt"] = report.searchedAt;
    j["durationMs"] = report.durationMs;
    j["managers"] = report.managers;
    j["results"] = report.results;
}

void from_json(const json& j, SearchReport& report) {
    report.query = jsonio::required<std::string>(j, "query");
    report.searchedAt = jsonio::required<Date>(j, "searchedAt");
    report.durationMs = jsonio::required<std::int64_t>(j, "durationMs");
    report.managers = jsonio::required<std::vector<SearchReport::ManagerResult>>(j, "managers");
    report.results = jsonio::required<std::vector<SearchResult>>(j, "results");
}

// The count is taken as given and not compared with any list of hits. from_json bypasses this
// constructor and keeps the display name of the document.
SearchReport::ManagerResult::ManagerResult(ManagerKind kind, bool available, int resultCount,
                                           std::optional<std::string> error)
    : kind(kind), displayName(ManagerKinds::displayName(kind)), available(available), resultCount(resultCount),
      error(std::move(error)) {}

} // namespace brindlewick

// nlohmann's usual from_json fills an object that already exists, which a type without a default
// constructor cannot offer; this form returns the finished hit instead.
brindlewick::SearchResult nlohmann::adl_serializer<brindlewick::SearchResult>::from_json(const json& j) {
    return brindlewick::SearchResult::fromJSON(j);
}
void nlohmann::adl_serializer<brindlewick::SearchResult>::to_json(json& j, const brindlewick::SearchResult& result) {
    j = result.toJSON();
}
