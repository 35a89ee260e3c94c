// asdf and mise: one folder of versions per tool under installs/, the choices from ~/.tool-versions and
// (mise) its config.toml.
#include "core/adapters/sources/SDKAdapter.hpp"

#include <sstream>

#include "core/adapters/sources/sdk/VersionFolders.hpp"
#include "core/util/TOMLText.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKindFwd.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

// Each line names a tool and then its versions: "python 3.12.1 system" gives python the list
// 3.12.1, system. A tool named on two lines gets both lists, joined in the order of the text.
SDKAdapter::Selections SDKAdapter::parseToolVersions(std::string_view text) {
    Selections selections;
    for (const auto& line : sdk::configurationLines(text)) {
        std::vector<std::string> words;
        std::istringstream stream(line);
        for (std::string word; stream >> word;) words.push_back(word);
        // A blank line, or a tool without a version, is dropped before selections[words[0]] can
        // create an empty list. Such an empty entry would be found in asdfLayout and keep it from
        // trying the alias.
        if (words.size() < 2) continue;
        auto& list = selections[words[0]];
        list.insert(list.end(), words.begin() + 1, words.end());
    }
    return selections;
}

SDKAdapter::Selections SDKAdapter::parseMiseTools(std::string_view text, const std::string& source) {
    toml::table config = TOMLText::parse(text, source);
    // A choice is either the string itself or the "version" string of a table. value_exact does no
    // conversion, so node = "20" counts while the number in node = 20 gives nothing.
    auto versionOf = [](const toml::node& node) -> std::optional<std::string> {
        const auto* table = node.as_table();
        const toml::node* version = table ? table->get("version") : &node;
        return version ? version->value_exact<std::string>() : std::nullopt;
    };
    Selections selections;
    const auto* tools = config["tools"].as_table();
    if (!tools) return selections;
    for (const auto& [tool, value] : *tools) {
        std::vector<std::string> chosen;
        if (const auto* list = value.as_array()) {
            for (const auto& item : *list)
                if (auto version = versionOf(item)) chosen.push_back(*version);
        } else if (auto version = versionOf(value)) {
            chosen.push_back(*version);
        }
        // A tool whose entries yield no version string gets no entry here, which again leaves the
        // lookup by alias open to asdfLayout.
        if (!tool.str().empty() && !chosen.empty()) selections[std::string(tool.str())] = std::move(chosen);
    }
    return selections;
}

std::vector<ManagedPackage> SDKAdapter::asdfLayout(const fs::path& root, const std::string& label,
                                                   const Selections& selections) {
    std::vector<ManagedPackage> packages;
    for (const auto& tool : subdirectories(root / "installs")) {
        auto found = versions(root / "installs" / tool);
        std::vector<std::string> chosen;
        // The folder's own name wins over its alias; the two lists are not merged. With neither in
        // the selections, chosen stays empty and no version of the tool is marked active.
        if (auto it = selections.find(tool); it != selections.end())
            chosen = it->second;
        else if (auto alias = selections.find(toolAlias(tool)); alias != selections.end())
            chosen = alias->second;
        sdk::append(packages, sdk::entries(found, tool, label, sdk::resolveAll(chosen, sdk::versionStrings(found))));
    }
    return packages;
}

} // namespace brindlewick
