#pragma once
// Whole detail sections from a command's text, a JSON document or a property-list file, each giving either
// nothing or exactly one section, never an error; the adapters build their own details with them.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/process/CommandArguments.hpp"
#include "models/DetailSection.hpp"

namespace brindlewick {

struct ManagerContext;

namespace DetailSections {
using Picker = std::function<std::optional<nlohmann::json>(const nlohmann::json&)>;

// The largest number of text lines and of flattened rows one section keeps.
inline constexpr std::size_t lineLimit = 3000;

// A manager's text report: its key–value lines as fields, the other lines as text (at most `maxLines`, then a
// line "… (N more lines)"). Nothing for an absent or blank text.
std::vector<DetailSection> textSection(const std::string& title, const std::string& source,
                                       const std::optional<std::string>& text, std::size_t maxLines = lineLimit);
// A JSON document whose top level is an object or an array, flattened after `pick`. Nothing when the data is
// absent, no such document, or the picker finds nothing.
std::vector<DetailSection> jsonSection(const std::string& title, const std::string& source,
                                       const std::optional<std::string>& data, const Picker& pick);
// The whole parsed value.
Picker whole();
// The first element of the array under `key` of a top-level object.
Picker first(const std::string& key);
// A property-list file, flattened; the source is the file's path. Nothing when it cannot be read or parsed.
std::vector<DetailSection> plistSection(const std::string& title, const std::filesystem::path& file);
// The display form of a command: displayCommand (the one quoting rule of every command line shown).
std::string commandLine(const std::filesystem::path& executable, const std::vector<std::string>& arguments);
// The whole file, or nothing when it cannot be read as a regular file.
std::optional<std::string> readFile(const std::filesystem::path& file);

// The text section of the manager's output for `arguments` (run through the context, exit code 0 only);
// nothing when the command could not run, timed out or exited with another code.
std::vector<DetailSection> commandText(const std::string& title, const ManagerContext& context,
                                       const CommandArguments& arguments);
// The JSON section of the manager's output for `arguments`, after `pick`; nothing as for commandText.
std::vector<DetailSection> commandJSON(const std::string& title, const ManagerContext& context,
                                       const CommandArguments& arguments, const Picker& pick);
} // namespace DetailSections

} // namespace brindlewick
