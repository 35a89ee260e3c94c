#pragma once
// What the readers of the version managers' folders share (one reader per manager, each in this folder, named
// after it). None of these fails: what cannot be read gives nothing.
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/adapters/sources/SDKAdapter.hpp"
#include "models/BrindlewickJSONFwd.hpp"

namespace brindlewick::sdk {

// The runtimes Volta keeps one folder of versions for, under tools/image.
inline constexpr const char* voltaRuntimes[] = {"node", "npm", "yarn", "pnpm"};

// The whole file as text; empty when it cannot be read or is no valid UTF-8.
std::string readText(const std::filesystem::path& file);

// The file's JSON object; an empty object when it cannot be read or holds no object.
json readJSONObject(const std::filesystem::path& file);

// The string member `key` of a JSON object; nothing when there is none or it is no string.
std::optional<std::string> stringAt(const json& object, const char* key);

// A link's destination as written, without following it; empty when it is no readable link.
std::string linkDestination(const std::filesystem::path& link);

// The last component of a path, trailing separators ignored.
std::string lastComponent(std::filesystem::path path);

// The lines of version files and of the tool-versions file at every line break, comments removed.
std::vector<std::string> configurationLines(std::string_view text);

std::vector<std::string> versionStrings(const std::vector<SDKAdapter::Found>& found);

// Every installed version a selection names (SDKAdapter::resolve of each).
std::set<std::string> resolveAll(const std::vector<std::string>& selections, const std::vector<std::string>& among);

// One package per found version, active where `active` holds its version.
std::vector<ManagedPackage> entries(const std::vector<SDKAdapter::Found>& found, const std::string& tool,
                                    const std::string& label, const std::set<std::string>& active);

void append(std::vector<ManagedPackage>& to, std::vector<ManagedPackage> more);

// The description of a manager's active version.
std::string defaultVersionText();

} // namespace brindlewick::sdk
