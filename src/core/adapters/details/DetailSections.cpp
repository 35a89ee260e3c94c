/*
 * Turns command output, JSON and property lists into sections for the detail view. The command
 * functions run the manager, reduce any failure to an absent output, and pass that to the text or
 * JSON builder, which answers it with no section. JSON and property lists share the flattener and
 * its row limit, while text goes through the key–value parser. The source shown with a section is
 * the command line or the file path.
 */
#include "core/adapters/details/DetailSections.hpp"

#include "core/adapters/PackageManagerAdapter.hpp"
#include "core/adapters/details/JSONFlattener.hpp"
#include "core/adapters/details/KeyValueParser.hpp"
#include "core/inventory/PropertyListFile.hpp"
#include "core/process/ProcessResult.hpp"
#include "core/util/TextFiles.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/L10n.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace fs = std::filesystem;
using nlohmann::json;

std::vector<DetailSection> DetailSections::textSection(const std::string& title, const std::string& source,
                                                       const std::optional<std::string>& input, std::size_t maxLines) {
    if (!input || text::trimmed(*input).empty()) return {};
    // The parser separates fields from the remaining lines; `maxLines` cuts only those remaining
    // lines, never the fields.
    auto parsed = KeyValueParser::parse(*input);
    std::string body = parsed.rest;
    std::vector<std::string> lines = text::split(body, "\n");
    if (lines.size() > maxLines) {
        // Counted before the resize, which would lose the number. With 3005 lines and a limit of
        // 3000, the first 3000 stay and the last line reports 5 more.
        std::size_t dropped = lines.size() - maxLines;
        lines.resize(maxLines);
        std::string count = std::to_string(dropped);
        body = text::join(lines, "\n") + "\n… (" + count + tr(" more lines)", " weitere Zeilen)");
    }
    DetailSection section;
    section.title = title;
    section.source = source;
    section.fields = std::move(parsed.fields);
    // A report made up of fields alone leaves the section's text unset.
    if (!body.empty()) section.text = body;
    return {section};
}

std::vector<DetailSection> DetailSections::jsonSection(const std::string& title, const std::string& source,
                                                       const std::optional<std::string>& data, const Picker& pick) {
    if (!data) return {};
    auto value = BrindlewickJSON::parseOrNothing(*data);
    // A bare string or number can be valid JSON too, but gives no section.
    if (!value || !(value->is_object() || value->is_array())) return {};
    auto picked = pick(*value);
    if (!picked) return {};
    DetailSection section;
    section.title = title;
    section.source = source;
    // The flattener stops at the limit, so further rows are dropped without a note, unlike the
    // text section's closing line.
    section.fields = JSONFlattener::fields(*picked, lineLimit);
    return {section};
}

DetailSections::Picker DetailSections::whole() {
    return [](const json& value) -> std::optional<json> { return value; };
}

DetailSections::Picker DetailSections::first(const std::string& key) {
    // The key is captured by value, because the picker outlives this call. The type and emptiness
    // checks must come before front(), which is undefined on an empty array.
    return [key](const json& value) -> std::optional<json> {
        if (!value.is_object()) return std::nullopt;
        auto member = value.find(key);
        if (member == value.end() || !member->is_array() || member->empty()) return std::nullopt;
        return member->front();
    };
}

std::optional<std::string> DetailSections::readFile(const fs::path& file) { return TextFiles::readBytes(file); }

std::vector<DetailSection> DetailSections::plistSection(const std::string& title, const fs::path& file) {
    auto bytes = readFile(file);
    if (!bytes) return {};
    // The property list is parsed into the same JSON value type, so the flattener serves both
    // formats.
    auto value = PropertyList::parse(*bytes);
    if (!value) return {};
    DetailSection section;
    section.title = title;
    section.source = file.string();
    section.fields = JSONFlattener::fields(*value, lineLimit);
    return {section};
}

std::string DetailSections::commandLine(const fs::path& executable, const std::vector<std::string>& arguments) {
    return displayCommand(executable.string(), arguments);
}

namespace {
// The command's standard output, or nothing when it could not run, timed out or exited with another code.
std::optional<std::string> output(const ManagerContext& context, const CommandArguments& arguments) {
    try {
        // Exit code 0 is the only one accepted; the catch below turns every exception, a
        // cancellation included, into nothing.
        return context.run(arguments, {0}, {}).stdoutString();
    } catch (...) {
        return std::nullopt;
    }
}
} // namespace

std::vector<DetailSection> DetailSections::commandText(const std::string& title, const ManagerContext& context,
                                                       const CommandArguments& arguments) {
    // The source is built from the same argument words that are run, so the section shows the
    // command its text came from.
    return textSection(title, commandLine(context.executable, arguments.words()), output(context, arguments));
}

std::vector<DetailSection> DetailSections::commandJSON(const std::string& title, const ManagerContext& context,
                                                       const CommandArguments& arguments, const Picker& pick) {
    return jsonSection(title, commandLine(context.executable, arguments.words()), output(context, arguments), pick);
}

} // namespace brindlewick
