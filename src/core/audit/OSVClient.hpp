#pragma once
// The client of the OSV vulnerability database's HTTPS interface: installed packages go out as batch queries
// (POST <base>/v1/querybatch, 1000 queries a request, one request after the other), the answers are mapped
// back to the packages by position, every advisory id found is fetched once (GET <base>/v1/vulns/<id>, eight
// at a time, group after group), and each package's advisories become its finding.
//
// What counts as a failed check (an error, never "no advisories"): a request that fails or answers with a
// status outside 200–299 (404 of an advisory excepted: that advisory no longer exists), and a batch answer
// that is not JSON, has no list of result objects, or holds fewer results than it was sent queries. An
// advisory document that cannot be read still gives a vulnerability of unknown severity; a withdrawn
// advisory is not counted.
#include <cstddef>
#include <map>
#include <optional>
#include "core/util/Stop.hpp"
#include <string>
#include <string_view>
#include <vector>

#include "core/audit/OSVRecord.hpp"
#include "models/AuditReport.hpp"
#include "models/BrindlewickJSONFwd.hpp"
#include "models/LocalizedError.hpp"
#include "models/ManagedPackage.hpp"

namespace brindlewick::OSV {

// The name of the service's base address in Context::endpoints (the program's context names
// https://api.osv.dev).
inline constexpr const char* endpointName = "osv";
// The database's website and the host of its query interface, as the help and the messages name them.
inline constexpr const char* webDomain = "osv.dev";
inline constexpr const char* apiHost = "api.osv.dev";

inline constexpr std::size_t queriesPerBatch = 1000;
inline constexpr std::size_t advisoriesPerGroup = 8;
inline constexpr double batchTimeoutSeconds = 60;
inline constexpr double advisoryTimeoutSeconds = 30;

// The ecosystem the database files a manager's packages under: "npm" for npm, pnpm, Yarn and Bun, "PyPI" for
// pip, pipx and uv, "RubyGems", "crates.io" for Cargo, "Go", "Packagist" for Composer, "NuGet" for .NET
// tools; nothing for every other manager (those packages are not covered).
std::optional<std::string> ecosystem(ManagerKind kind);

// The name the database knows the package by: the module path for Go (metadata `module`, else the
// identifier), the display name for pipx, the identifier for everything else.
std::string queryName(const ManagedPackage& package);

// {"package": {"name", "ecosystem"}, "version"}: the installed version, for Go and Composer without one
// leading "v".
json query(const ManagedPackage& package);

// POST of a JSON body to `url` with a 60-second limit. The answer's body; throws HTTPError for a request
// that fails or a status outside 200–299 (404 included: the query address itself is missing).
std::string post(const std::string& url, const std::string& body, StopToken stop = {});

// The advisory ids of each result of a batch answer, in result order; a result without "vulns" has none.
// Throws AnswerError (naming `host`) when the answer is not a JSON object with a "results" array of objects,
// when a "vulns" is not an array of objects with a text "id", or when there are fewer results than `queries`.
std::vector<std::vector<std::string>> parseBatch(std::string_view answer, std::size_t queries, const std::string& host);

// The records of the given advisory ids from the service at `base`, keyed by the id asked for: at most eight
// requests at a time, 30 seconds each. An advisory answered with 404 is left out; a document that cannot be
// read gives Record::unreadableAdvisory. The first request that fails cancels the running ones and is thrown
// (HTTPError); no later request starts.
std::map<std::string, Record> fetchDetails(const std::string& base, const std::vector<std::string>& ids,
                                           StopToken stop = {});

// The findings of the given packages (packages whose manager has no ecosystem are skipped), sorted: higher
// severity first, then more vulnerabilities, then the name in the current language's file-browser order,
// ties in package order. Throws the first failure (HTTPError, AnswerError) of any request.
std::vector<AuditReport::Finding> check(const std::vector<ManagedPackage>& packages, const std::string& base,
                                        StopToken stop = {});

} // namespace brindlewick::OSV
