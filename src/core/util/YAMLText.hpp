#pragma once
// YAML documents (krew's receipts and index manifests, Helm's plugin.yaml, gh's manifest.yml) read with
// yaml-cpp. The text comes from TextFiles: yaml-cpp never opens a path itself.
//
// A YAML::Node is a handle: a copy shares the node, but assigning one node to another changes the node
// assigned to (and moving falls back to that). Keep the values read, not nodes, in containers that sort.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <yaml-cpp/yaml.h>

namespace brindlewick::YAMLText {

// The first document of the text (an empty text is a null document). Throws DocumentError (naming
// `source`) when yaml-cpp refuses the text, nesting too deep for its parser included.
YAML::Node parse(std::string_view text, const std::string& source);

// The scalar under the path of mapping keys (["spec", "version"]) when it is not empty. Nothing when the
// path is empty, a key is missing or stands in something other than a mapping, or the value is null, empty,
// a sequence or a mapping. Block scalars (| and >) are scalars like any other.
std::optional<std::string> scalar(const YAML::Node& document, const std::vector<std::string>& path);

} // namespace brindlewick::YAMLText
