/*
 * Gives the readers of the version managers their common steps: reading small text and JSON files,
 * looking at links, and turning found versions into packages. A reader typically passes the
 * versions it found through versionStrings, lets resolveAll match the user's selections against
 * them, and hands the resulting set to entries, which marks the active ones. Failures come back as
 * empty values, so a reader needs no error handling of its own. The functions keep no state
 * between calls.
 */
#include "core/adapters/sources/sdk/VersionFolders.hpp"

#include "core/util/TextFiles.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"
#include "models/util/Text.hpp"
#include "models/ManagerKindFwd.hpp"

namespace brindlewick::sdk {

namespace fs = std::filesystem;

std::string readText(const fs::path& file) { return TextFiles::readUTF8(file).value_or(std::string()); }

json readJSONObject(const fs::path& file) {
    auto value = BrindlewickJSON::parseOrNothing(readText(file));
    return value && value->is_object() ? std::move(*value) : json::object();
}

// Accepts any JSON value, not just objects: juliaup and volta pass on what they found under a key
// without checking its type first.
std::optional<std::string> stringAt(const json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

std::string linkDestination(const fs::path& link) {
    std::error_code error;
    fs::path destination = fs::read_symlink(link, error);
    // A relative destination stays relative to the link's folder, so a caller that wants a full
    // path has to join the two, as fnm does.
    return error ? std::string() : destination.string();
}

std::string lastComponent(fs::path path) {
    path = path.lexically_normal();
    // Normalising keeps a trailing separator, and the last component of "a/b/" is then empty; one
    // step up gives "a/b" and so the name "b".
    if (!path.has_filename() && path.has_parent_path()) path = path.parent_path();
    return path.filename().string();
}

std::vector<std::string> configurationLines(std::string_view text) {
    std::vector<std::string> result;
    for (auto& line : text::splitLines(text)) {
        // A "#" ends the line wherever it stands, not just at the start. Lines left empty stay in
        // the result, so callers must expect them.
        auto hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        result.push_back(std::move(line));
    }
    return result;
}

std::vector<std::string> versionStrings(const std::vector<SDKAdapter::Found>& found) {
    std::vector<std::string> strings;
    for (const auto& each : found) strings.push_back(each.version);
    return strings;
}

// The set joins selections that lead to the same version, and one that resolve answers with
// nothing adds nothing.
std::set<std::string> resolveAll(const std::vector<std::string>& selections, const std::vector<std::string>& among) {
    std::set<std::string> active;
    for (const auto& selection : selections)
        for (auto& version : SDKAdapter::resolve(selection, among)) active.insert(std::move(version));
    return active;
}

std::vector<ManagedPackage> entries(const std::vector<SDKAdapter::Found>& found, const std::string& tool,
                                    const std::string& label, const std::set<std::string>& active) {
    std::vector<ManagedPackage> packages;
    for (const auto& each : found)
        packages.push_back(SDKAdapter::entry(each, tool, label, active.count(each.version) > 0));
    return packages;
}

void append(std::vector<ManagedPackage>& to, std::vector<ManagedPackage> more) {
    for (auto& each : more) to.push_back(std::move(each));
}

std::string defaultVersionText() { return tr("Default version", "Standardversion"); }

} // namespace brindlewick::sdk
