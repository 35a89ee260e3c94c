#pragma once
// The search of Homebrew formulae and casks in two steps: `brew search` lists candidate names, the best
// `limit` of them are kept, and one `brew info --json=v2` call supplies name, version, description and
// homepage for exactly those. A failing info call never fails the search: the names come back bare.
#include <string>
#include <string_view>
#include <vector>

#include "core/adapters/PackageManagerAdapter.hpp"

namespace brindlewick::HomebrewSearch {

// The whole search for `manager` (brew or cask; the flag is "--cask" for cask, else "--formula").
std::vector<SearchResult> search(const std::string& query, ManagerKind manager, int limit,
                                 const ManagerContext& context);

// `brew search <flag> <query>` (exit codes 0 and 1): at most `limit` names, best first. Exit 1 with
// "No formulae or casks found" or an empty standard error is no names; another exit-1 text throws.
// Names that begin with "-" are dropped: they could only reach brew as options.
std::vector<std::string> names(const std::string& query, const std::string& flag, int limit,
                               const ManagerContext& context);

// The candidate names of a `brew search` output in output order: lines trimmed of blanks, without empty
// lines, "==>" headings and lines with a blank inside.
std::vector<std::string> parseNames(std::string_view output);

// One hit per name of `order`, in that order: the formula or cask the document describes under exactly
// that name (name, full name, token or full token), else a bare hit of `manager`. Never fails.
std::vector<SearchResult> parseInfo(std::string_view data, ManagerKind manager, const std::vector<std::string>& order);

} // namespace brindlewick::HomebrewSearch
