#include "core/actions/PackfileService.hpp"

#include "models/util/Text.hpp"

namespace brindlewick {

std::vector<std::string> PackfileService::matchKeys(ManagerKind manager, const std::string& identifier,
                                                    const std::string&) {
    std::string prefix = ManagerKinds::rawValue(manager) + ":";
    switch (manager) {
    case ManagerKind::pip:
    case ManagerKind::pipx: {
        std::string key = text::lowercased(identifier);
        for (char& c : key)
            if (c == '_' || c == '.') c = '-';
        return {prefix + key};
    }
    case ManagerKind::brew: {
        auto components = text::split(identifier, "/", true);
        return {prefix + identifier, prefix + (components.empty() ? identifier : components.back())};
    }
    case ManagerKind::go: {
        auto pieces = text::split(identifier, "@", true);
        return {prefix + (pieces.empty() ? identifier : pieces.front())};
    }
    default:
        return {prefix + identifier};
    }
}

std::vector<std::string> PackfileService::matchKeys(const ManagedPackage& package) {
    return matchKeys(package.manager(), package.identifier(), package.name);
}

} // namespace brindlewick
