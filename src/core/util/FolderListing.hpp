#pragma once
// Listing a folder as the scanners read one: the names of its entries, in ascending byte order so that what is
// built from them does not depend on the file system's listing order, or as the file system gives them where
// the caller's rule is that order. Entries are not followed or examined: a link to a folder is one entry like
// any other; what a name stands for is the caller's to check.
#include <cstddef>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

namespace brindlewick::FolderListing {

// Whether names starting with "." are listed.
enum class Hidden { leftOut, included };
// Sorted by bytes, or in the order the file system's listing returns them.
enum class Order { byName, asListed };

struct Listing {
    // What was read before the listing broke off or reached its limit, in the order asked for.
    std::vector<std::string> names;
    // False when the folder could not be opened (missing, not a folder, not readable): `names` is empty.
    bool opened = false;
    // Why the folder could not be opened, or why the listing broke off part-way; empty when it was read to its
    // end or to the limit.
    std::error_code error;
};

// The folder's names, at most `limit` of them (the first ones the file system gives, then put in `order`).
// Never throws.
Listing list(const std::filesystem::path& folder, Hidden hidden, Order order,
             std::size_t limit = std::numeric_limits<std::size_t>::max());

// The names of the folder's visible entries, sorted; empty when the folder cannot be listed. A listing that
// breaks off part-way gives the names read until then. Never fails.
std::vector<std::string> visibleNames(const std::filesystem::path& folder);

} // namespace brindlewick::FolderListing
