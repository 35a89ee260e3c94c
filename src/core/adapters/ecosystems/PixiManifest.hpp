#pragma once
// pixi's global manifest (pixi-global.toml): which tool environments exist and, per environment, its
// channels, declared packages with their specs, exposed commands and platform. The text is read with toml++
// (TOMLText); what is not TOML is refused as a whole.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brindlewick {

// One pixi global environment.
struct PixiEnvironment {
    std::string name;
    std::vector<std::string> channels;
    std::vector<std::pair<std::string, std::string>> dependencies; // name, spec
    std::vector<std::pair<std::string, std::string>> exposed;      // command name, binary
    std::optional<std::string> platform;

    friend bool operator==(const PixiEnvironment&, const PixiEnvironment&) = default;
};

// The environments of a manifest text (the tables under "envs"), each list in the order written.
// - channels: an array whose entries are channel names or addresses (the last path segment of an address
//   counts) or inline tables with a "channel"; anything else in it is skipped, and no array gives none.
// - dependencies: a table of package name → spec: a string, or a table's "version" string; "*" otherwise.
// - exposed: a table of command → binary: a string, or the command's own name for any other value.
// - platform: a string, else none.
// Throws DocumentError naming `source` when the text is not TOML (TOMLText::parse).
std::vector<PixiEnvironment> parsePixiManifest(std::string_view text, const std::string& source = "pixi-global.toml");

} // namespace brindlewick
