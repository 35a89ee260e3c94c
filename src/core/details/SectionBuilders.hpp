#pragma once
// Turning what a package manager reports about one package into detail sections:
// - JSONFlattener writes one row per leaf of a JSON or property-list value, named by its key path
//   ("a.x", "list[0].n");
// - KeyValueParser takes the "Key: value" lines of a manager's text report as rows and keeps the rest as text;
// - DetailSections builds whole sections from a command's text, a JSON document or a property-list file, each
//   giving either nothing or exactly one section, never an error; the adapters build their own details
//   with it.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/process/CommandArguments.hpp"
#include "models/PackageDetails.hpp"

namespace brindlewick {

struct ManagerContext;

namespace JSONFlattener {
// The rows of the JSON text (any top-level value); no rows when it is not valid JSON.
std::vector<DetailSection::Field> fromData(std::string_view data, std::size_t limit);
// The rows of a parsed value: objects by key in ascending order ("path.key"), arrays of scalars as one row
// joined with ", ", other arrays element by element ("path[i]"), empty containers as "{}" / "[]". At most
// `limit` rows; the walk stops adding rows at the limit.
std::vector<DetailSection::Field> fields(const nlohmann::json& value, std::size_t limit);
// The text of one leaf: "null", "true"/"false", numbers in decimal (whole floats without ".0"), text as is.
std::string scalar(const nlohmann::json& value);
} // namespace JSONFlattener

namespace KeyValueParser {
struct Result {
    std::vector<DetailSection::Field> fields;
    // Every line that is not a "Key: value" line, joined with "\n" and trimmed at both ends.
    std::string rest;
};
// Lines of the whole form `Key: value` (a letter and up to 40 of letters, digits, " _-/()."; a colon; at least
// one white space; a non-empty value) become rows in line order; all other lines go to `rest`.
Result parse(std::string_view text);
} // namespace KeyValueParser

namespace PropertyList {
// A property list in XML or binary form as a JSON value: dates become ISO 8601 texts, raw data "<N bytes>".
// Nothing when the bytes are no property list.
std::optional<nlohmann::json> parse(std::string_view bytes);
} // namespace PropertyList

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
