/*
 * Sorts licence texts into kinds and builds, writes and reads the report that lists them. classify
 * upper-cases a text and passes it to evaluate, which strips outer parentheses, splits at OR and
 * then at AND, and calls itself for each part. A piece that splits no further goes to single,
 * which cuts it into words and tests them against lists of licence families. The parts' kinds are
 * then combined by their position in the enum, so reordering the enumerators changes results. The
 * report's constructor only counts licence texts; it takes each entry's kind as given.
 */
#include "models/LicenseReport.hpp"

#include <algorithm>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "models/BrindlewickJSON.hpp"
#include "models/L10n.hpp"
#include "models/util/JSONIntegers.hpp"
#include "models/util/Text.hpp"
#include "models/util/HashCombine.hpp"

namespace brindlewick {

BRINDLEWICK_JSON_ENUM_DEFINITIONS(PackageLicenseKind)

namespace PackageLicenseKinds {

namespace {

// Compares by enum order, so `other` loses to every real licence kind: permissive and other give
// permissive. The list must not be empty, since the result of min_element is dereferenced; the
// same holds for mostRestrictive.
PackageLicenseKind mostPermissive(const std::vector<PackageLicenseKind>& kinds) {
    return *std::min_element(kinds.begin(), kinds.end());
}

PackageLicenseKind mostRestrictive(const std::vector<PackageLicenseKind>& kinds) {
    return *std::max_element(kinds.begin(), kinds.end());
}

// A character that belongs to a word: letters and digits of any script, and the characters identifiers
// carry inside ("-", "+", ".", "_"). Every other character separates words, whatever its script: a
// no-break space, an em dash or a curly quote as much as a blank or a comma.
bool isWordCharacter(UChar32 c) {
    // U8_NEXT yields a negative value for ill-formed UTF-8. That lands in this branch, fits none
    // of the ranges and so separates words.
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '+' ||
               c == '.' || c == '_';
    return c >= 0 && u_isalnum(c);
}

// The words are views into the given text, which must outlive them.
std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> result;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    auto size = static_cast<int32_t>(text.size());
    int32_t start = 0;
    int32_t i = 0;
    while (i < size) {
        int32_t at = i;
        UChar32 c;
        U8_NEXT(bytes, i, size, c);
        if (isWordCharacter(c)) continue;
        // `at` is where the separator begins and `i` is just past it. In "MIT/X11" the slash has
        // at 3 and i 4, so "MIT" is stored and the next word starts at 4. Neighbouring separators
        // leave at equal to start and add no empty word.
        if (at > start) result.push_back(text.substr(start, at - start));
        start = i;
    }
    if (size > start) result.push_back(text.substr(start));
    return result;
}

// The word is the identifier, or the identifier followed by a version or variant: "-…", "+", a digit, or
// "V" and a digit.
bool names(std::string_view word, std::string_view identifier) {
    // substr shortens itself for a word smaller than the identifier, which then simply differs.
    // For "MPLV2" and "MPL" the rest is "V2", a match; for "MITIGATE" and "MIT" it is "IGATE", no
    // match.
    if (word.substr(0, identifier.size()) != identifier) return false;
    std::string_view rest = word.substr(identifier.size());
    if (rest.empty()) return true;
    if (rest[0] == '-' || rest[0] == '+' || text::isAsciiDigit(rest[0])) return true;
    return rest.size() >= 2 && rest[0] == 'V' && text::isAsciiDigit(rest[1]);
}

bool namesAny(const std::vector<std::string_view>& words, std::string_view identifier) {
    return std::any_of(words.begin(), words.end(),
                       [identifier](std::string_view word) { return names(word, identifier); });
}

bool hasAdjacentWords(const std::vector<std::string_view>& words, std::string_view first, std::string_view second) {
    // Written as i + 1 < size because size() - 1 would wrap around for an empty list.
    for (std::size_t i = 0; i + 1 < words.size(); ++i)
        if (words[i] == first && words[i + 1] == second) return true;
    return false;
}

} // namespace

const std::vector<PackageLicenseKind>& allCases() {
    static const std::vector<PackageLicenseKind> cases = {
        PackageLicenseKind::permissive, PackageLicenseKind::weakCopyleft, PackageLicenseKind::copyleft,
        PackageLicenseKind::other, PackageLicenseKind::unknown};
    return cases;
}

// Qualified because the plain name would find this function itself.
std::string rawValue(PackageLicenseKind kind) { return brindlewick::rawValue(kind); }

std::optional<PackageLicenseKind> fromRawValue(const std::string& raw) { return enumFromRaw<PackageLicenseKind>(raw); }

std::string title(PackageLicenseKind kind) {
    switch (kind) {
    case PackageLicenseKind::permissive:
        return tr("Permissive", "Freizügig");
    case PackageLicenseKind::weakCopyleft:
        return tr("Weak copyleft", "Schwaches Copyleft");
    case PackageLicenseKind::copyleft:
        return tr("Copyleft", "Copyleft");
    case PackageLicenseKind::other:
        return tr("Other", "Andere");
    case PackageLicenseKind::unknown:
        break;
    }
    return tr("Unknown", "Unbekannt");
}

PackageLicenseKind classify(const std::optional<std::string>& license) {
    if (!license || text::trimmedBlanks(*license).empty()) return PackageLicenseKind::unknown;
    // Upper case is needed further down, where " OR ", " AND " and the family names are compared
    // exactly: "mit or gpl-3.0" would otherwise not split.
    return evaluate(text::uppercased(*license));
}

PackageLicenseKind evaluate(std::string_view piece) {
    std::string text(text::trimmedBlanks(piece));
    // Strips a pair only if the first parenthesis closes at the very end. "(MIT) OR (ISC)" leaves
    // "MIT) OR (ISC", where the depth falls to -1 at once, so the pair stays; "((MIT))" loses
    // both.
    while (text.size() >= 2 && text.front() == '(' && text.back() == ')') {
        std::string inner = text.substr(1, text.size() - 2);
        int depth = 0;
        bool encloses = true;
        for (char c : inner) {
            if (c == '(') ++depth;
            if (c == ')' && --depth < 0) {
                encloses = false;
                break;
            }
        }
        if (!encloses || depth != 0) break;
        text = text::trimmedBlanks(inner);
    }
    // OR is split before AND, so AND binds tighter: "MIT AND GPL-3.0 OR ISC" becomes copyleft and
    // permissive, hence permissive. Each part is shorter than the text, so the recursion ends.
    if (auto parts = split(text, " OR "); parts.size() >= 2) {
        std::vector<PackageLicenseKind> kinds;
        for (const auto& part : parts) kinds.push_back(evaluate(part));
        return mostPermissive(kinds);
    }
    if (auto parts = split(text, " AND "); parts.size() >= 2) {
        std::vector<PackageLicenseKind> kinds;
        for (const auto& part : parts) kinds.push_back(evaluate(part));
        // `other` ranks above copyleft, so left in it would win the maximum: "GPL-3.0 AND FOO"
        // must stay copyleft.
        std::vector<PackageLicenseKind> counted;
        std::copy_if(kinds.begin(), kinds.end(), std::back_inserter(counted),
                     [](PackageLicenseKind kind) { return kind != PackageLicenseKind::other; });
        return counted.empty() ? PackageLicenseKind::other : mostRestrictive(counted);
    }
    return single(text);
}

// The separator must not be empty, or the loop would never advance. An unmatched ")" takes the
// depth below zero, and nothing is split until a "(" brings it back.
std::vector<std::string> split(std::string_view text, std::string_view separator) {
    std::vector<std::string> parts;
    int depth = 0;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '(') ++depth;
        if (text[i] == ')') --depth;
        if (depth == 0 && text.substr(i, separator.size()) == separator) {
            parts.emplace_back(text.substr(start, i - start));
            i += separator.size();
            start = i;
            continue;
        }
        ++i;
    }
    parts.emplace_back(text.substr(start));
    return parts;
}

PackageLicenseKind single(std::string_view text) {
    // Tested first because the file name may look like a licence: "SEE LICENSE IN MIT-LICENSE"
    // would otherwise count as permissive.
    if (text::startsWith(text::trimmedBlanks(text), "SEE LICENSE IN")) return PackageLicenseKind::other;
    auto found = words(text);
    // The strictest families come first, so a text naming several without OR gets the strictest
    // kind: "MIT/GPL-2.0" is copyleft, while "MIT OR GPL-2.0" is permissive. "LGPL-2.1" does not
    // begin with "GPL" and passes on to the next test.
    if (namesAny(found, "AGPL") || namesAny(found, "GPL")) return PackageLicenseKind::copyleft;
    for (std::string_view family : {"LGPL", "MPL", "EPL", "CDDL"})
        if (namesAny(found, family)) return PackageLicenseKind::weakCopyleft;
    // Identifiers match only from the start of a word, so "0BSD" needs its own entry beside "BSD".
    // "BSL-1.0" includes its version, so "BSL-1.1" ends up as `other`.
    static constexpr std::string_view permissiveFamilies[] = {
        "MIT",     "BSD",      "0BSD", "APACHE", "ISC",  "ZLIB",  "UNLICENSE", "PSF",  "PYTHON", "CC0",
        "BSL-1.0", "ARTISTIC", "RUBY", "X11",    "CURL", "WTFPL", "OPENSSL",   "HPND", "AFL"};
    for (std::string_view family : permissiveFamilies)
        if (namesAny(found, family)) return PackageLicenseKind::permissive;
    if (hasAdjacentWords(found, "PUBLIC", "DOMAIN")) return PackageLicenseKind::permissive;
    return PackageLicenseKind::other;
}

} // namespace PackageLicenseKinds

LicenseReport::LicenseReport(Date generatedAt, std::vector<Entry> packages)
    : generatedAt(generatedAt), packages(std::move(packages)) {
    // this-> is essential: the plain name is the parameter, already moved from. A new key starts
    // at 0 before the increment; "MIT" and "mit" are separate keys.
    for (const auto& entry : this->packages)
        if (entry.license) ++counts[*entry.license];
}

void to_json(json& j, const LicenseReport::Entry& entry) {
    j = json::object();
    j["packageId"] = entry.packageId;
    j["name"] = entry.name;
    jsonio::putNullable(j, "version", entry.version);
    jsonio::putNullable(j, "license", entry.license);
    j["kind"] = entry.kind;
}

// The stored kind is taken over, not worked out again from the licence text.
void from_json(const json& j, LicenseReport::Entry& entry) {
    entry.packageId = jsonio::required<std::string>(j, "packageId");
    entry.name = jsonio::required<std::string>(j, "name");
    entry.version = jsonio::optional<std::string>(j, "version");
    entry.license = jsonio::optional<std::string>(j, "license");
    entry.kind = jsonio::required<PackageLicenseKind>(j, "kind");
}

void to_json(json& j, const LicenseReport& report) {
    j = json::object();
    j["generatedAt"] = report.generatedAt;
    j["packages"] = report.packages;
    j["counts"] = report.counts;
}

void from_json(const json& j, LicenseReport& report) {
    report.generatedAt = jsonio::required<Date>(j, "generatedAt");
    report.packages = jsonio::required<std::vector<LicenseReport::Entry>>(j, "packages");
    const json& counts = jsonio::member(j, "counts");
    if (!counts.is_object()) throw DecodingError::wrongType("counts");
    // The loop only adds or overwrites keys, so counts already in the target would survive without
    // this.
    report.counts.clear();
    for (const auto& [license, count] : counts.items())
        report.counts[license] = jsonio::integerValue<int>(count, "counts");
}

} // namespace brindlewick

std::size_t std::hash<brindlewick::LicenseReport::Entry>::operator()(
    const brindlewick::LicenseReport::Entry& entry) const noexcept {
    std::size_t seed = std::hash<std::string>{}(entry.packageId);
    brindlewick::hashCombine(seed, std::hash<std::string>{}(entry.name));
    // Absent version and licence add different constants, 1 here and 3 below, so each gap leaves
    // its own mark.
    brindlewick::hashCombine(seed, entry.version ? std::hash<std::string>{}(*entry.version) : 1);
    brindlewick::hashCombine(seed, entry.license ? std::hash<std::string>{}(*entry.license) : 3);
    brindlewick::hashCombine(seed, std::hash<std::string>{}(brindlewick::PackageLicenseKinds::rawValue(entry.kind)));
    return seed;
}
