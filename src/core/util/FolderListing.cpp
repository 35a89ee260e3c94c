/*
 * Reads entry names through a directory iterator that stores failures in the listing's error code
 * instead of throwing, then sorts them if asked.
 */
#include "core/util/FolderListing.hpp"

#include <algorithm>

namespace brindlewick {

FolderListing::Listing FolderListing::list(const std::filesystem::path& folder, Hidden hidden, Order order,
                                           std::size_t limit) {
    Listing listing;
    std::filesystem::directory_iterator it(folder, listing.error);
    if (listing.error) return listing;
    listing.opened = true;
    // The limit counts kept names, so skipped hidden ones use none of it. A failed increment
    // yields the end iterator, which stops the loop with the names so far kept.
    for (; it != std::filesystem::directory_iterator() && listing.names.size() < limit; it.increment(listing.error)) {
        std::string name = it->path().filename().string();
        if (name.empty() || (hidden == Hidden::leftOut && name.front() == '.')) continue;
        listing.names.push_back(std::move(name));
    }
    if (order == Order::byName) std::sort(listing.names.begin(), listing.names.end());
    return listing;
}

std::vector<std::string> FolderListing::visibleNames(const std::filesystem::path& folder) {
    return list(folder, Hidden::leftOut, Order::byName).names;
}

} // namespace brindlewick
