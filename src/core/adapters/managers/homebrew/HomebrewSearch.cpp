/*
 * Searches Homebrew in two steps: `brew search` gives the matching names, which are filtered and
 * ranked down to the limit, and one `brew info --json=v2` call for the chosen names adds versions,
 * descriptions and homepages. The ranked list sets the order and number of the hits; the JSON only
 * fills them in. If the second step fails or its output does not decode, the hits are made from
 * the bare names, whereas a failed search is an error and a cancelled run stays cancelled. Formula
 * and cask adapters share this path and differ in the manager kind they pass.
 */
#include "core/adapters/managers/homebrew/HomebrewSearch.hpp"

#include <set>

#include <map>

#include "core/adapters/managers/homebrew/HomebrewCaskAdapter.hpp"
#include "core/adapters/managers/homebrew/HomebrewFormulaAdapter.hpp"
#include "core/registries/ParseSupport.hpp"
#include "core/process/ProcessError.hpp"
#include "core/process/ProcessResult.hpp"
#include "core/adapters/SearchRanking.hpp"
#include "models/util/Text.hpp"
#include "models/ManagerKind.hpp"

namespace brindlewick {

namespace HomebrewSearch {

namespace {

Option flagFor(ManagerKind manager) { return manager == ManagerKind::cask ? Option("--cask") : Option("--formula"); }

SearchResult bareHit(ManagerKind manager, const std::string& name) { return SearchResult(manager, name); }

std::vector<SearchResult> bareHits(ManagerKind manager, const std::vector<std::string>& names) {
    std::vector<SearchResult> hits;
    for (const auto& name : names) hits.push_back(bareHit(manager, name));
    return hits;
}

} // namespace

// Takes one name a line. A line with a blank inside is dropped whole, because a message taken
// apart into words would give false names; "==> Formulae" is dropped as a heading.
std::vector<std::string> parseNames(std::string_view output) {
    std::vector<std::string> names;
    for (const auto& line : text::splitLines(output)) {
        std::string name = text::trimmedBlanks(line);
        if (name.empty() || text::startsWith(name, "==>")) continue;
        if (name.find_first_of(" \t") != std::string::npos) continue;
        names.push_back(std::move(name));
    }
    return names;
}

std::vector<std::string> names(const std::string& query, Option flag, int limit, const ManagerContext& context) {
    CommandArguments arguments{"search", flag};
    arguments.addQuery(Term::checked(query));
    // Exit code 1 is let through because brew also ends that way when nothing matches; the error
    // text below tells this from a real failure.
    ProcessResult result = context.run(arguments, {0, 1}, {});
    if (result.exitCode == 1) {
        std::string errors = result.stderrString();
        // Silence on stderr counts as no match as well. Any other text is thrown with brew's own
        // words, so a broken search does not look like an empty one.
        if (text::contains(errors, "No formulae or casks found") || errors.empty()) return {};
        throw ProcessError::nonZeroExit(result.command, result.exitCode, errors);
    }
    std::vector<std::string> candidates;
    // Only names that can go on to `brew info` as they are: an option or control characters would reach brew
    // or be shown cleaned, unlike the name in the JSON.
    for (auto& name : parseNames(result.stdoutString()))
        if (Operand::tryName(name)) candidates.push_back(std::move(name));
    return SearchRanking::best(candidates, query, limit,
                               [](const std::string& name) { return std::make_pair(name, name); });
}

// Gives exactly one hit for each entry of `order`, in that order, whatever the document contains
// or leaves out.
std::vector<SearchResult> parseInfo(std::string_view data, ManagerKind manager, const std::vector<std::string>& order) {
    std::map<std::string, SearchResult> table;
    // A short name finds a tap's formula or cask only when the search did not list that one by its full
    // name: "owner/tap/foo" and "foo" are two packages, and the core one is never replaced by the tap's.
    std::set<std::string> listed(order.begin(), order.end());
    try {
        ParseSupport::decode(data, "brew info --json=v2", [&](const json& document) {
            using ParseSupport::optional;
            using ParseSupport::required;
            std::map<std::string, SearchResult> found;
            // The full name is the package's own key; the short name stands for it only where no package of
            // that full name claims it.
            auto put = [&](const std::string& shortName, const std::string& fullName, const SearchResult& hit) {
                // A full name overwrites an entry that a short name made earlier, while a short
                // name never overwrites. With "foo" and "owner/tap/foo" in the document, the key
                // "foo" therefore ends at the core formula whichever of the two comes first.
                found.insert_or_assign(fullName, hit);
                // If the search listed just "foo" and the JSON calls it "owner/tap/foo", the short
                // key lets the lookup by "foo" succeed. If "owner/tap/foo" was listed itself,
                // "foo" gets no entry from it.
                if (shortName != fullName && !listed.count(fullName)) found.try_emplace(shortName, hit);
            };
            auto list = [&](const char* key) {
                // A missing list counts as empty, so a document with formulae alone or casks alone
                // is read; a value that is not a list is an error.
                json items = optional<json>(document, key).value_or(json::array());
                if (!items.is_array()) throw DecodingError::wrongType(key);
                return items;
            };
            for (const json& formula : list("formulae")) {
                auto name = required<std::string>(formula, "name");
                auto fullName = required<std::string>(formula, "fullName");
                std::optional<std::string> stable;
                if (auto versions = optional<json>(formula, "versions"))
                    stable = optional<std::string>(*versions, "stable");
                SearchResult hit(ManagerKind::brew, fullName, name, stable, optional<std::string>(formula, "desc"),
                                 optional<std::string>(formula, "homepage"));
                put(name, fullName, hit);
            }
            for (const json& cask : list("casks")) {
                auto token = required<std::string>(cask, "token");
                auto fullToken = optional<std::string>(cask, "fullToken");
                auto names = optional<std::vector<std::string>>(cask, "name");
                // A cask's `name` is a list of display names: the first one is shown, and the
                // token stands in when the list is missing or empty.
                std::string shown = names && !names->empty() ? names->front() : token;
                SearchResult hit(ManagerKind::cask, fullToken.value_or(token), shown,
                                 optional<std::string>(cask, "version"), optional<std::string>(cask, "desc"),
                                 optional<std::string>(cask, "homepage"));
                put(token, fullToken.value_or(token), hit);
            }
            // The result leaves through `table`, filled once both lists have been read; the value
            // returned to `decode` is not used.
            table = std::move(found);
            return 0;
        });
    } catch (const ProcessError&) {
        return bareHits(manager, order);
    }
    std::vector<SearchResult> hits;
    for (const auto& name : order) {
        auto found = table.find(name);
        // A name the document does not describe keeps its place as a bare hit, so the ranking is
        // not disturbed.
        hits.push_back(found != table.end() ? found->second : bareHit(manager, name));
    }
    return hits;
}

std::vector<SearchResult> search(const std::string& query, ManagerKind manager, int limit,
                                 const ManagerContext& context) {
    Option flag = flagFor(manager);
    // Outside the `try` below on purpose of effect: errors of the search itself reach the caller,
    // since there are no names yet to fall back on.
    std::vector<std::string> chosen = names(query, flag, limit, context);
    if (chosen.empty()) return {};
    CommandArguments arguments{"info", "--json=v2", flag};
    // `names` has already dropped what `Operand::tryName` refuses, so one odd search result does
    // not spoil the call for the others.
    for (const auto& name : chosen) arguments.add(Operand::name(name));
    ProcessResult result;
    try {
        result = context.run(arguments, {0}, {});
    } catch (const CancellationError&) {
        // This handler must stay ahead of the general one, so that a cancelled search ends instead
        // of returning bare hits.
        throw;
    } catch (const std::exception&) {
        return bareHits(manager, chosen);
    }
    return parseInfo(result.stdout_, manager, chosen);
}

} // namespace HomebrewSearch

std::vector<SearchResult> HomebrewFormulaAdapter::search(const std::string& query, int limit,
                                                         const ManagerContext& context) const {
    return HomebrewSearch::search(query, ManagerKind::brew, limit, context);
}

std::vector<SearchResult> HomebrewCaskAdapter::search(const std::string& query, int limit,
                                                      const ManagerContext& context) const {
    return HomebrewSearch::search(query, ManagerKind::cask, limit, context);
}

} // namespace brindlewick
