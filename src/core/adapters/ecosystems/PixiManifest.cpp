/*
 * Turns the text of a pixi global manifest into plain PixiEnvironment values. parsePixiManifest
 * parses the whole text first and then hands each table under "envs" to environmentOf, which
 * copies out what it needs through the small string helpers. Only text that fails to parse raises
 * an error; a missing key or a value of another type becomes an empty list, no value or a default.
 */
#include "core/adapters/ecosystems/PixiManifest.hpp"

#include "core/util/TOMLText.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace {

// A null node is allowed, because looking up a missing key in a table gives a null pointer.
std::optional<std::string> stringOf(const toml::node* node) {
    if (const auto* text = node ? node->as_string() : nullptr) return text->get();
    return std::nullopt;
}

// The string under `key` of a table node.
std::optional<std::string> memberString(const toml::node& node, std::string_view key) {
    const auto* table = node.as_table();
    return table ? stringOf(table->get(key)) : std::nullopt;
}

// The channel of a channel entry; the last path segment of an address.
std::optional<std::string> channelName(const toml::node& entry) {
    // A plain name such as "conda-forge" is returned as it stands, and an address ending in
    // "/conda-forge" is cut down to the same name, so both spellings compare equal.
    auto text = entry.is_table() ? memberString(entry, "channel") : stringOf(&entry);
    if (!text || !text::contains(*text, "://")) return text;
    auto pieces = text::split(*text, "/", true);
    if (pieces.empty()) return std::nullopt;
    return pieces.back();
}

std::string specOf(const toml::node& value) {
    if (auto text = stringOf(&value)) return *text;
    // memberString gives nothing for a value that is no table, so a number and a table without a
    // "version" string both end as "*".
    return memberString(value, "version").value_or("*");
}

PixiEnvironment environmentOf(const std::string& name, const toml::table& table) {
    PixiEnvironment environment{name, {}, {}, {}, std::nullopt};
    if (const auto* channels = table["channels"].as_array())
        for (const auto& entry : *channels)
            if (auto channel = channelName(entry)) environment.channels.push_back(*channel);
    environment.platform = stringOf(table.get("platform"));
    if (const auto* dependencies = table["dependencies"].as_table())
        for (const auto& [package, spec] : TOMLText::membersInOrder(*dependencies))
            environment.dependencies.emplace_back(package, specOf(*spec));
    if (const auto* exposed = table["exposed"].as_table())
        for (const auto& [command, binary] : TOMLText::membersInOrder(*exposed))
            environment.exposed.emplace_back(command, stringOf(binary).value_or(command));
    return environment;
}

} // namespace

std::vector<PixiEnvironment> parsePixiManifest(std::string_view text, const std::string& source) {
    toml::table manifest = TOMLText::parse(text, source);
    std::vector<PixiEnvironment> environments;
    const auto* envs = manifest["envs"].as_table();
    if (!envs) return environments;
    // The node pointers lead into `manifest`, which must outlive this loop; environmentOf copies
    // every string it keeps.
    for (const auto& [name, node] : TOMLText::membersInOrder(*envs))
        if (const auto* table = node->as_table()) environments.push_back(environmentOf(name, *table));
    return environments;
}

} // namespace brindlewick
