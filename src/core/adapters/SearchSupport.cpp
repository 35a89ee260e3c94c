/*
 * Hands queries to a manager's arguments and trims the hits that come back. Checking the query and
 * ranking the hits are left to Term and SearchRanking.
 */
#include "core/adapters/SearchSupport.hpp"

#include "core/adapters/SearchRanking.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

void SearchSupport::appendQuery(CommandArguments& arguments, const std::string& query) {
    arguments.addQuery(Term::checked(query));
}

std::vector<SearchResult> SearchSupport::firstHits(std::vector<SearchResult> hits, int limit) {
    // The sign is tested first, because a negative limit cast to size_t would become a huge
    // number.
    if (limit >= 0 && hits.size() > static_cast<size_t>(limit)) hits.erase(hits.begin() + limit, hits.end());
    return hits;
}

std::vector<SearchResult> SearchSupport::bestHits(const std::vector<SearchResult>& hits, const std::string& query,
                                                  int limit) {
    // Unlike firstHits, a negative limit counts as 0 here and yields no hits.
    return SearchRanking::best(hits, query, limit,
                               [](const SearchResult& hit) { return std::make_pair(hit.identifier(), hit.name); });
}

std::optional<std::string> SearchSupport::nonEmpty(std::optional<std::string> value) {
    if (value && value->empty()) return std::nullopt;
    return value;
}

} // namespace brindlewick
