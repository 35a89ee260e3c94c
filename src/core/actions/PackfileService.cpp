#include "core/actions/PackfileService.hpp"

#include "core/util/AtomicFile.hpp"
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

PackfileError PackfileError::unreadable(const std::string& message) {
    return PackfileError("The packfile could not be read: " + message,
                         "Die Packdatei konnte nicht gelesen werden: " + message);
}

PackfileError PackfileError::unsupportedVersion(std::int64_t version) {
    std::string n = std::to_string(version);
    return PackfileError("Packfile schema version " + n + " is not supported by this version of Brindlewick.",
                         "Packdatei-Schemaversion " + n + " wird von dieser Brindlewick-Version nicht unterstützt.");
}

PackfileError PackfileError::wrongFormat() {
    return PackfileError("This is not a Brindlewick packfile.", "Das ist keine Brindlewick-Packdatei.");
}

Packfile PackfileService::decode(std::string_view data) {
    std::optional<Packfile> decoded;
    try {
        decoded.emplace(BrindlewickJSON::decode<Packfile>(data));
    } catch (const std::exception& error) {
        json document = json::parse(data.begin(), data.end(), nullptr, false);
        if (!document.is_discarded() && (document.is_object() || document.is_array())) throw PackfileError::wrongFormat();
        throw PackfileError::unreadable(error.what());
    }
    Packfile& packfile = *decoded;
    if (packfile.format != Packfile::formatIdentifier) throw PackfileError::wrongFormat();
    if (packfile.schemaVersion >= 3) throw PackfileError::unsupportedVersion(packfile.schemaVersion);
    return std::move(packfile);
}

Packfile PackfileService::load(const std::filesystem::path& file) {
    std::string data;
    try {
        data = readFile(file);
    } catch (const std::exception& error) {
        throw PackfileError::unreadable(error.what());
    }
    return decode(data);
}

} // namespace brindlewick
