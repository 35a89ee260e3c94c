#pragma once
// Single values out of small YAML documents (krew receipts and index manifests, Helm's plugin.yaml) without
// a YAML parser: one scalar at a time, found by a path of mapping keys. The reader follows indentation, skips
// comments, strips one pair of quotes and refuses block scalars; everything else in YAML is out of scope.
// Pure functions: no state, no errors, no logging.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brindlewick::YAMLLookup {

// The scalar under the key path (["spec", "version"]), cleaned by scalar(). Nothing when the path is empty,
// a key is missing at its level, or the value is empty or a block scalar. Lines are split at line feeds
// only; a tab counts as two spaces. The first matching line wins.
std::optional<std::string> value(std::string_view text, const std::vector<std::string>& path);

// Cleans the text after a key's colon: cuts a comment at the first " #", drops one pair of matching quotes
// (nothing inside is unescaped), and gives nothing for an empty value or one that begins with "|" or ">".
std::optional<std::string> scalar(std::string_view raw);

// Removes tabs and Unicode space separators (space, no-break space …) at both ends; line breaks stay.
std::string trimmedBlanks(std::string_view text);

} // namespace brindlewick::YAMLLookup
