/*
 * Asks the OSV service which advisories apply to a list of packages and builds sorted findings
 * from the answers. check() drives the rest: it sends the packages in batches, ties each result to
 * its package by position, gathers the distinct advisory ids and has fetchDetails() load them in
 * parallel. Each loaded record is then judged against every package that named it. Failures travel
 * as exceptions through check() to its caller, so a partial result is not returned.
 */
#include "core/audit/OSVClient.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <exception>
#include <set>
#include <utility>

#include "core/process/HTTPClient.hpp"
#include "core/process/HTTPError.hpp"
#include "core/util/Stop.hpp"
#include "core/util/TaskGroup.hpp"
#include "core/util/WebAddress.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/L10n.hpp"
#include "models/util/NameCollation.hpp"
#include "models/util/Text.hpp"

namespace brindlewick::OSV {

namespace {

std::string trimmedBase(std::string base) {
    while (text::endsWith(base, "/")) base.pop_back();
    return base;
}

// The end of each group of advisory requests, where every worker waits until the others have made theirs.
// Waiting blocks at once (a spinning barrier costs more CPU than the requests). A worker that ends leaves:
// the others no longer wait for it.
class GroupBarrier {
  public:
    explicit GroupBarrier(std::size_t members) : members_(members) {}
    void arriveAndWait() {
        std::unique_lock lock(mutex_);
        // Remembers the current group before arriving. Waiting for this number to change
        // withstands spurious wake-ups, and also the case where a quick worker has already arrived
        // for the next group.
        std::size_t group = group_;
        // The last worker to arrive opens the next group and goes on without waiting.
        if (++arrived_ >= members_) {
            nextGroup();
            return;
        }
        changed_.wait(lock, [&] { return group_ != group; });
    }
    void leave() {
        std::lock_guard lock(mutex_);
        --members_;
        // The leaver may be the one the others wait for: with 8 members and 7 waiting, members_
        // drops to 7 and the group must be released here, or they would sleep forever. The test
        // for zero keeps the last leaver from opening a group for nobody.
        if (members_ > 0 && arrived_ >= members_) nextGroup();
    }

  private:
    // Call only with mutex_ held; it changes the state that the waiting workers test.
    void nextGroup() {
        arrived_ = 0;
        ++group_;
        changed_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t members_;
    std::size_t arrived_ = 0;
    std::size_t group_ = 0;
};

} // namespace

std::optional<std::string> ecosystem(ManagerKind kind) {
    // There is no default, so a compiler that checks switches can report a kind without a case. A
    // new ManagerKind needs one here, since no return follows the switch.
    switch (kind) {
    case ManagerKind::npm:
    case ManagerKind::pnpm:
    case ManagerKind::yarn:
    case ManagerKind::bun:
        return "npm";
    case ManagerKind::pip:
    case ManagerKind::pipx:
    case ManagerKind::uv:
        return "PyPI";
    case ManagerKind::gem:
        return "RubyGems";
    case ManagerKind::cargo:
        return "crates.io";
    case ManagerKind::go:
        return "Go";
    case ManagerKind::composer:
        return "Packagist";
    case ManagerKind::dotnet:
        return "NuGet";
    case ManagerKind::brew:
    case ManagerKind::cask:
    case ManagerKind::port:
    case ManagerKind::deno:
    case ManagerKind::cpan:
    case ManagerKind::luarocks:
    case ManagerKind::opam:
    case ManagerKind::conda:
    case ManagerKind::pixi:
    case ManagerKind::pkgx:
    case ManagerKind::nix:
    case ManagerKind::vscode:
    case ManagerKind::gh:
    case ManagerKind::krew:
    case ManagerKind::helm:
    case ManagerKind::mas:
    case ManagerKind::app:
    case ManagerKind::pkg:
    case ManagerKind::bin:
    case ManagerKind::sdk:
    case ManagerKind::docker:
        return std::nullopt;
    }
}

std::string queryName(const ManagedPackage& package) {
    // The same name is used for the query and later, in check(), for judging the advisory records,
    // so both steps must go through this function.
    if (package.manager() == ManagerKind::go) return package.metadataEntry("module").value_or(package.identifier());
    if (package.manager() == ManagerKind::pipx) return package.name;
    return package.identifier();
}

json query(const ManagedPackage& package) {
    // For these two managers an installed "v1.2.3" is sent as "1.2.3"; other versions are sent
    // unchanged.
    bool dropV = package.manager() == ManagerKind::go || package.manager() == ManagerKind::composer;
    return json{
        {"package", {{"name", queryName(package)}, {"ecosystem", ecosystem(package.manager()).value_or("")}}},
        {"version", dropV ? std::string(text::withoutLeadingV(package.installedVersion)) : package.installedVersion}};
}

std::string post(const std::string& url, const std::string& body, StopToken stop) {
    auto answer = HTTPClient::post(url, body, batchTimeoutSeconds, {}, stop);
    // No body means failure here, unlike in fetchDetails(), where it only means that one advisory
    // is gone. Taking it for an empty answer would report the packages as having no advisories.
    if (!answer) throw HTTPError(WebAddress::hostOrAddress(url), "HTTP 404");
    return std::move(*answer);
}

std::vector<std::vector<std::string>> parseBatch(std::string_view answer, std::size_t queries,
                                                 const std::string& host) {
    auto parsed = BrindlewickJSON::parseOrNothing(answer);
    if (!parsed || !parsed->is_object()) throw AnswerError(host, "not a JSON object", "kein JSON-Objekt");
    const json& document = *parsed;
    auto results = document.find("results");
    if (results == document.end() || !results->is_array())
        throw AnswerError(host, "no list of results", "keine Liste von Ergebnissen");
    std::vector<std::vector<std::string>> ids;
    for (const auto& result : *results) {
        if (!result.is_object())
            throw AnswerError(host, "a result that is not an object", "ein Ergebnis, das kein Objekt ist");
        // The entry is added before "vulns" is looked at, so a result without advisories still
        // takes its place. Skipping it would shift all later results to the wrong packages.
        std::vector<std::string>& found = ids.emplace_back();
        auto vulns = result.find("vulns");
        if (vulns == result.end() || vulns->is_null()) continue;
        if (!vulns->is_array())
            throw AnswerError(host, "advisories that are not a list", "Meldungen, die keine Liste sind");
        for (const auto& vuln : *vulns) {
            auto id = vuln.is_object() ? vuln.find("id") : vuln.end();
            // The object test comes first, so id is read only after it was really found. One bad
            // advisory rejects the whole answer instead of being dropped silently.
            if (!vuln.is_object() || id == vuln.end() || !id->is_string() || id->get<std::string>().empty())
                throw AnswerError(host, "an advisory without an id", "eine Meldung ohne Kennung");
            found.push_back(id->get<std::string>());
        }
    }
    // Too few results would leave some packages without an answer. Surplus results are accepted,
    // and check() reads only as many as it sent queries.
    if (ids.size() < queries)
        throw AnswerError(host, std::to_string(ids.size()) + " results for " + std::to_string(queries) + " queries",
                          std::to_string(ids.size()) + " Ergebnisse für " + std::to_string(queries) + " Anfragen");
    return ids;
}

std::map<std::string, Record> fetchDetails(const std::string& baseAddress, const std::vector<std::string>& ids,
                                           StopToken stop) {
    std::string base = trimmedBase(baseAddress);
    // The answer of each id: a record, or nothing for 404. Each task writes its own place only.
    std::vector<std::optional<Record>> answers(ids.size());

    // Groups of at most eight requests at once, each group awaited completely before the next starts. The
    // requests are made by eight workers that live for the whole fetch, worker w making the w-th request of
    // every group: each keeps its thread's HTTP handle, and with it its connection, from one advisory to the
    // next instead of a new thread and connection per advisory. The first failure stops its group (the other
    // requests end at once) and no later group starts; a worker that ends leaves the groups' barrier, so the
    // others never wait for it.
    FirstFailure failure(stop);
    // Three ids need only three workers. With no ids there are none, and the block below is
    // skipped.
    const std::size_t workers = std::min(ids.size(), advisoriesPerGroup);
    if (workers > 0) {
        // Declared before the task group and so destroyed after it, because the tasks hold a
        // reference to it.
        GroupBarrier groupEnd(workers);
        TaskGroup<std::size_t> group(failure.token());
        for (std::size_t worker = 0; worker < workers; ++worker)
            group.spawn([&base, &ids, &answers, &failure, &groupEnd, worker](StopToken token) {
                // Leaves the barrier on each way out, by return or by exception. As leave is
                // declared outside the guard, its destructor runs only after the guard has
                // finished.
                struct Leave {
                    GroupBarrier& barrier;
                    ~Leave() { barrier.leave(); }
                } leave{groupEnd};
                return failure.guard([&] {
                    // Every worker steps through the same group starts. With 20 ids these are 0, 8
                    // and 16, so worker 3 takes ids 3, 11 and 19, while worker 5 takes 5 and 13
                    // and finds nothing at 21.
                    for (std::size_t first = 0; first < ids.size() && !token.stopRequested();
                         first += advisoriesPerGroup) {
                        if (std::size_t index = first + worker; index < ids.size()) {
                            const std::string& id = ids[index];
                            // An id that cannot be made into a path piece is not requested. It
                            // still gets a record, so the advisory is not lost.
                            if (auto piece = WebAddress::pathPiece(id)) {
                                if (auto body = HTTPClient::get(base + "/v1/vulns/" + *piece, advisoryTimeoutSeconds,
                                                                {}, token)) {
                                    auto record = Record::parse(*body);
                                    // A body that does not parse is no failure of the fetch; the
                                    // other advisories go on.
                                    answers[index] = record ? std::move(*record) : Record::unreadableAdvisory(id);
                                }
                            } else {
                                answers[index] = Record::unreadableAdvisory(id);
                            }
                        }
                        // Outside the index test on purpose: a worker without an id in the last
                        // group must arrive too, or the others would wait for it.
                        groupEnd.arriveAndWait();
                    }
                    return worker;
                });
            });
        for (;;) {
            try {
                // Goes on after an exception until the group has no more results, so that every
                // task is collected before answers is read.
                if (!group.next()) break;
            } catch (...) {
                // Kept by the failure already, when it was the first.
            }
        }
    }
    // Comes before the stop test, so a recorded failure is reported rather than the general
    // cancellation message.
    failure.rethrowIfAny();
    // A worker that sees the stop ends its loop without throwing and leaves its remaining answers
    // empty, just as a 404 does. Without this test a cancelled fetch would pass for a complete one
    // with fewer advisories.
    if (stop.stopRequested())
        throw HTTPError(WebAddress::hostOrAddress(base), "the request was cancelled", "die Anfrage wurde abgebrochen");

    std::map<std::string, Record> records;
    for (std::size_t index = 0; index < ids.size(); ++index)
        if (answers[index]) records.insert_or_assign(ids[index], std::move(*answers[index]));
    return records;
}

std::vector<AuditReport::Finding> check(const std::vector<ManagedPackage>& packages, const std::string& baseAddress,
                                        StopToken stop) {
    std::string base = trimmedBase(baseAddress);
    std::string batchURL = base + "/v1/querybatch";
    std::string host = WebAddress::hostOrAddress(batchURL);

    // Holds pointers into packages, which stays unchanged for the whole call. The order is kept,
    // since batch positions and the order of ties rest on it.
    std::vector<const ManagedPackage*> covered;
    for (const auto& package : packages)
        if (ecosystem(package.manager())) covered.push_back(&package);

    std::map<std::string, std::vector<std::string>> advisoriesOf;
    // 2500 covered packages make batches of 1000, 1000 and 500.
    for (std::size_t first = 0; first < covered.size(); first += queriesPerBatch) {
        std::size_t last = std::min(covered.size(), first + queriesPerBatch);
        json queries = json::array();
        for (std::size_t index = first; index < last; ++index) queries.push_back(query(*covered[index]));
        // The replace handler puts a substitute character for invalid UTF-8 in a name or version;
        // the default handler would throw and end the whole check.
        std::string body = json{{"queries", std::move(queries)}}.dump(-1, ' ', false, json::error_handler_t::replace);
        auto results = parseBatch(post(batchURL, body, stop), last - first, host);
        // Undoes the batch offset: in the second batch, results[0] belongs to covered[1000]. Only
        // non-empty lists are stored, so a missing key means no advisories.
        for (std::size_t index = first; index < last; ++index)
            if (auto& ids = results[index - first]; !ids.empty()) advisoriesOf[covered[index]->id()] = std::move(ids);
    }

    // An advisory named by several packages appears once, so it is requested once.
    std::set<std::string> distinct;
    for (const auto& [packageId, ids] : advisoriesOf) distinct.insert(ids.begin(), ids.end());
    auto records = fetchDetails(base, std::vector<std::string>(distinct.begin(), distinct.end()), stop);

    std::vector<AuditReport::Finding> findings;
    // Walks covered and not the map, whose order is by id, so that findings start out in package
    // order.
    for (const ManagedPackage* package : covered) {
        auto ids = advisoriesOf.find(package->id());
        if (ids == advisoriesOf.end()) continue;
        std::string name = queryName(*package);
        // Safe to dereference, since covered holds only packages with an ecosystem.
        std::string packageEcosystem = *ecosystem(package->manager());
        std::vector<AuditReport::Vulnerability> vulnerabilities;
        for (const auto& id : ids->second) {
            auto record = records.find(id);
            // An id without a record is one the service answered with 404.
            if (record == records.end() || record->second.withdrawn) continue;
            vulnerabilities.push_back(record->second.vulnerability(name, packageEcosystem, package->installedVersion));
        }
        auto merged = merge(vulnerabilities);
        // Nothing is left when all of a package's advisories were gone or withdrawn; such a
        // package gets no finding.
        if (!merged.empty()) findings.push_back(finding(*package, std::move(merged)));
    }

    NameCollation collation(AppLanguages::rawValue(L10n::language()));
    std::vector<std::pair<std::string, AuditReport::Finding>> keyed;
    // Each sort key is computed once here instead of at every comparison. The name is still intact
    // when key() reads it, because std::move is only a cast until the pair is built.
    for (auto& each : findings) keyed.emplace_back(collation.key(each.name), std::move(each));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        // The arguments are swapped to put the higher severity first.
        if (a.second.severity != b.second.severity) return AuditSeverity::less(b.second.severity, a.second.severity);
        if (a.second.vulnerabilities.size() != b.second.vulnerabilities.size())
            return a.second.vulnerabilities.size() > b.second.vulnerabilities.size();
        return a.first < b.first;
    });
    // The elements were moved from above, so they are dropped before the sorted ones are put back.
    findings.clear();
    for (auto& [key, each] : keyed) findings.push_back(std::move(each));
    return findings;
}

} // namespace brindlewick::OSV
