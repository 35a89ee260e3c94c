/*
 * Scores a hit by its best matching key and sorts hits by that score. Both entry points normalise
 * the query first and then share one scoring function, which expects it in that form. Sorting
 * works on small tuples with positions, and the hits are copied only once the order is known.
 */
#include "core/adapters/SearchRanking.hpp"

#include <array>
#include <tuple>

#include "models/util/Text.hpp"

namespace brindlewick::SearchRanking {

namespace {

int rankNormalised(const std::string& identifier, const std::string& name, const std::string& normalisedQuery) {
    std::string id = text::lowercased(identifier);
    std::vector<std::string> components = text::split(id, "/", true);
    std::array<std::string, 3> keys{id, text::lowercased(name), components.empty() ? id : components.back()};
    int best = 3;
    for (const auto& key : keys) {
        // Nothing beats 0, so an exact key ends the search; weaker matches must wait for the
        // remaining keys. For "wget", the identifier "homebrew/core/wget" scores 2 first, then its
        // last component gives 0.
        if (key == normalisedQuery) return 0;
        if (text::startsWith(key, normalisedQuery))
            best = std::min(best, 1);
        else if (key.find(normalisedQuery) != std::string::npos)
            best = std::min(best, 2);
    }
    return best;
}

std::string normalised(const std::string& query) { return text::lowercased(text::trimmedBlanks(query)); }

} // namespace

int rank(const std::string& identifier, const std::string& name, const std::string& query) {
    return rankNormalised(identifier, name, normalised(query));
}

std::vector<SearchResult> sorted(const std::vector<SearchResult>& results, const std::string& query) {
    std::string q = normalised(query);
    // Tuples compare from left to right: rank, then manager, then input position.
    std::vector<std::tuple<int, ManagerKind, std::size_t>> order;
    order.reserve(results.size());
    for (std::size_t i = 0; i < results.size(); ++i)
        order.emplace_back(rankNormalised(results[i].identifier(), results[i].name, q), results[i].manager(), i);
    // Positions are unique, so this order is total.
    std::sort(order.begin(), order.end());
    std::vector<SearchResult> ranked;
    ranked.reserve(results.size());
    for (const auto& entry : order) ranked.push_back(results[std::get<2>(entry)]);
    return ranked;
}

} // namespace brindlewick::SearchRanking
