#pragma once
// Listing a folder as the scanners read one: the names of its entries, hidden ones (a name starting with
// ".") left out, in ascending byte order so that what is built from them does not depend on the file
// system's listing order.
#include <filesystem>
#include <string>
#include <vector>

namespace brindlewick::FolderListing {

// The names of the folder's visible entries, sorted; empty when the folder cannot be listed. A listing that
// breaks off part-way gives the names read until then (the iterator ends at the error). Entries are not
// followed or examined: a link to a folder is one entry like any other. Never fails.
std::vector<std::string> visibleNames(const std::filesystem::path& folder);

} // namespace brindlewick::FolderListing
