#pragma once
// Pieces shared by the adapters' own searches: how the query reaches a manager's argument list, how many and
// which hits are kept, and empty texts read as nothing. The search service completes and ranks the hits of
// all managers afterwards.
#include <optional>
#include <string>
#include <vector>

#include "core/process/CommandArguments.hpp"
#include "models/SearchResult.hpp"

namespace brindlewick::SearchSupport {

// The query as the last operand: after "--" when it begins with "-", so the manager never reads it as an
// option (CommandArguments::addQuery). A query with control characters is refused (Term::checked).
void appendQuery(CommandArguments& arguments, const std::string& query);

// The first `limit` hits in the manager's own order; all of them for a negative limit.
std::vector<SearchResult> firstHits(std::vector<SearchResult> hits, int limit);

// The best `limit` hits for the query by identifier and name (SearchRanking::best).
std::vector<SearchResult> bestHits(const std::vector<SearchResult>& hits, const std::string& query, int limit);

// The value, or nothing when it is empty.
std::optional<std::string> nonEmpty(std::optional<std::string> value);

} // namespace brindlewick::SearchSupport
