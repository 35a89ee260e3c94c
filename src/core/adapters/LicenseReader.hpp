#pragma once
// The licence a package declares in its own installed metadata: npm's package.json and the METADATA file of a
// Python distribution. A scan records it without asking a registry. Every problem (missing or unreadable
// file, not UTF-8, not JSON, unexpected shape) gives "no licence", never an error.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace brindlewick::LicenseReader {

// The text without surrounding white space and line breaks; nothing when that is empty or "UNKNOWN" in any
// letter case.
std::optional<std::string> clean(std::string_view raw);

// The licence of package.json in the package's folder: a string `license`, else the `type` of a `license`
// object, else the `type`s of a `licenses` array joined with " OR ".
std::optional<std::string> npm(const std::filesystem::path& packageDirectory);

// The licence a METADATA text declares in its header block: License-Expression wins at once (even when it is
// rejected); then a short License line (at most 40 characters; longer ones are whole licence texts); then the
// short names of the licence classifiers joined with " OR ".
std::optional<std::string> python(std::string_view metadata);

// The licence from "<location>/<name>-<version>.dist-info/METADATA", trying the name as given and its
// normalised form (lower case, "-" and "." as "_"). The first readable file decides.
std::optional<std::string> python(const std::filesystem::path& location, const std::string& name,
                                  const std::string& version);

} // namespace brindlewick::LicenseReader
