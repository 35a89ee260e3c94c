#pragma once
// What is known of the versions of one package: its adapter's list or a registry's.
#include <optional>
#include <string>
#include <vector>

#include "models/VersionList.hpp"

namespace brindlewick {

// What an adapter knows of the versions of one package.
struct VersionCatalog {
    std::vector<VersionList::Version> versions;
    std::optional<std::string> latest;
    std::vector<std::string> alternatives;
    std::optional<std::string> note;
};

} // namespace brindlewick
