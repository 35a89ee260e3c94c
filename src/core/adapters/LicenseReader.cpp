/*
 * Finds a package's license in the metadata its manager installed: package.json for npm, the
 * METADATA header block for Python. Both readers try the most direct statement first and fall back
 * to older or looser ones, joining several licenses with " OR ". Stated values pass through
 * clean(), so blank ones and "unknown" count as no license. The Python overload taking a folder
 * only locates the METADATA file and hands its text to the other overload. Missing or unreadable
 * files give nothing.
 */
#include "core/util/TextFiles.hpp"
#include "core/adapters/LicenseReader.hpp"

#include <fstream>
#include <sstream>
#include <vector>

#include "models/BrindlewickJSON.hpp"
#include "models/util/Text.hpp"

namespace brindlewick::LicenseReader {

namespace {

std::optional<std::string> readText(const std::filesystem::path& path) { return TextFiles::readUTF8(path); }

// Counts code points, not bytes, by skipping UTF-8 continuation bytes (10xxxxxx): "é" is two bytes
// but counts once.
size_t characterCount(std::string_view utf8) {
    size_t count = 0;
    for (unsigned char byte : utf8)
        if ((byte & 0xC0) != 0x80) ++count;
    return count;
}

std::string replacingAll(std::string text, std::string_view part, std::string_view replacement) {
    size_t position = 0;
    // The search goes on behind the inserted text, so a replacement is never searched again. The
    // part must not be empty, or the loop would not end.
    while ((position = text.find(part, position)) != std::string::npos) {
        text.replace(position, part.size(), replacement);
        position += replacement.size();
    }
    return text;
}

// "Mozilla Public License 2.0 (MPL 2.0)" → "MPL 2.0"; "Apache Software License" → "Apache";
// "MIT License" → "MIT".
std::string shortClassifierName(const std::string& classifier) {
    size_t open = classifier.rfind('(');
    size_t close = classifier.rfind(')');
    if (open != std::string::npos && close != std::string::npos && open < close)
        return classifier.substr(open + 1, close - open - 1);
    // The longer ending goes first; removing " License" first would leave "Apache Software" of
    // "Apache Software License".
    return replacingAll(replacingAll(classifier, " Software License", ""), " License", "");
}

} // namespace

std::optional<std::string> clean(std::string_view raw) {
    std::string value = text::trimmed(raw);
    if (value.empty() || text::lowercased(value) == "unknown") return std::nullopt;
    return value;
}

std::optional<std::string> npm(const std::filesystem::path& packageDirectory) {
    auto content = readText(packageDirectory / "package.json");
    if (!content) return std::nullopt;
    auto parsed = BrindlewickJSON::parseOrNothing(*content);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const json& document = *parsed;

    auto license = document.find("license");
    if (license != document.end()) {
        // A string decides at once, even when clean() turns it into nothing; the "licenses" list
        // is then not looked at. An object without a textual type does fall through to it.
        if (license->is_string()) return clean(license->get<std::string>());
        if (license->is_object()) {
            auto type = license->find("type");
            if (type != license->end() && type->is_string()) return clean(type->get<std::string>());
        }
    }
    auto licenses = document.find("licenses");
    if (licenses == document.end() || !licenses->is_array()) return std::nullopt;
    std::vector<std::string> types;
    for (const auto& element : *licenses) {
        // One element that is not an object discards the whole list, while an object without a
        // textual type is merely skipped. Types "MIT" and "Apache-2.0" become "MIT OR Apache-2.0".
        if (!element.is_object()) return std::nullopt;
        auto type = element.find("type");
        if (type != element.end() && type->is_string()) types.push_back(type->get<std::string>());
    }
    if (types.empty()) return std::nullopt;
    return clean(text::join(types, " OR "));
}

std::optional<std::string> python(std::string_view metadata) {
    static constexpr std::string_view expressionPrefix = "License-Expression:";
    static constexpr std::string_view licensePrefix = "License:";
    static constexpr std::string_view classifierPrefix = "Classifier: License ::";

    std::optional<std::string> licenseLine;
    std::vector<std::string> classifiers;
    for (const std::string& line : text::split(metadata, "\n")) {
        if (line.empty()) break; // the description follows the header block
        // Wins over License lines and classifiers, even those read before it.
        if (text::startsWith(line, expressionPrefix)) return clean(line.substr(expressionPrefix.size()));
        if (text::startsWith(line, licensePrefix)) {
            // Only spaces and tabs at both ends, as the header lines of METADATA are written.
            licenseLine = text::trimmedOf(std::string_view(line).substr(licensePrefix.size()), " \t");
        } else if (text::startsWith(line, classifierPrefix)) {
            // Only the last part counts: "Classifier: License :: OSI Approved :: MIT License"
            // keeps "MIT License", shortened to "MIT" below.
            auto pieces = text::split(line, ":", true);
            classifiers.push_back(text::trimmedOf(pieces.back(), " \t"));
        }
    }
    if (licenseLine) {
        auto value = clean(*licenseLine);
        // A value of more than 40 characters is passed over in favour of the classifiers, as the
        // field may hold a whole license text.
        if (value && characterCount(*value) <= 40) return value;
    }
    std::vector<std::string> names;
    for (const auto& classifier : classifiers) {
        std::string name = shortClassifierName(classifier);
        // Empty brackets in a classifier leave an empty name, which would put a stray " OR " into
        // the result.
        if (!name.empty()) names.push_back(std::move(name));
    }
    if (names.empty()) return std::nullopt;
    return text::join(names, " OR ");
}

std::optional<std::string> python(const std::filesystem::path& location, const std::string& name,
                                  const std::string& version) {
    std::string normalised = text::lowercased(name);
    // The folder may be spelled either way: "ruamel.yaml" 0.18.6 is looked up as
    // "ruamel.yaml-0.18.6.dist-info", then as "ruamel_yaml-0.18.6.dist-info".
    for (char& c : normalised)
        if (c == '-' || c == '.') c = '_';
    std::vector<std::string> candidates = {name + "-" + version + ".dist-info"};
    std::string second = normalised + "-" + version + ".dist-info";
    if (second != candidates.front()) candidates.push_back(second);
    for (const auto& candidate : candidates) {
        // The first METADATA that can be read decides, even if it names no license.
        if (auto content = readText(location / candidate / "METADATA")) return python(std::string_view(*content));
    }
    return std::nullopt;
}

} // namespace brindlewick::LicenseReader
