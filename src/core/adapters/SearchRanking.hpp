#pragma once
// How well a package name matches a search term, and the order hits are shown in. Pure and deterministic.
//
// A rank is 0 (exact), 1 (prefix), 2 (substring) or 3 (none); lower is better. An item is matched through
// three keys, all lower-cased: its identifier, its name, and the last "/"-component of its identifier
// (so "homebrew/core/wget" matches "wget" exactly). The query is trimmed of blanks and tabs (line breaks
// stay) and lower-cased first.
#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "models/SearchResult.hpp"

namespace brindlewick::SearchRanking {

int rank(const std::string& identifier, const std::string& name, const std::string& query);

// Every hit, by rank, then manager order, then input position. Nothing is dropped.
std::vector<SearchResult> sorted(const std::vector<SearchResult>& results, const std::string& query);

// The first `limit` items by rank, ties in input order. `keys(item)` gives its identifier and name.
template <class T, class Keys>
std::vector<T> best(const std::vector<T>& items, const std::string& query, int limit, Keys&& keys) {
    std::vector<std::pair<int, std::size_t>> order;
    order.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        std::pair<std::string, std::string> k = keys(items[i]);
        order.emplace_back(rank(k.first, k.second, query), i);
    }
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<T> chosen;
    std::size_t count = std::min(order.size(), static_cast<std::size_t>(std::max(limit, 0)));
    chosen.reserve(count);
    for (std::size_t i = 0; i < count; ++i) chosen.push_back(items[order[i].second]);
    return chosen;
}

} // namespace brindlewick::SearchRanking
