#pragma once
// The licence of installed packages as their managers declare it, sorted into five rough kinds, and the
// document `licenses --json` prints. The kind is a guide made from the licence identifiers the text names,
// never a look-up and never legal advice.
#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/BrindlewickJSONFwd.hpp"
#include "models/util/Dates.hpp"

namespace brindlewick {

// Declared from the most permissive to the most restrictive; `other` and `unknown` come last. That order is
// the order of the summary and the scale on which OR (most permissive part) and AND (most restrictive part)
// combine.
enum class PackageLicenseKind { permissive, weakCopyleft, copyleft, other, unknown };

template <> struct EnumStrings<PackageLicenseKind> {
    static constexpr std::array<std::pair<PackageLicenseKind, const char*>, 5> table{{
        {PackageLicenseKind::permissive, "permissive"},
        {PackageLicenseKind::weakCopyleft, "weakCopyleft"},
        {PackageLicenseKind::copyleft, "copyleft"},
        {PackageLicenseKind::other, "other"},
        {PackageLicenseKind::unknown, "unknown"},
    }};
};

BRINDLEWICK_JSON_ENUM(PackageLicenseKind)

namespace PackageLicenseKinds {

const std::vector<PackageLicenseKind>& allCases();
std::string rawValue(PackageLicenseKind kind);
// Exact, case-sensitive raw value; nothing otherwise.
std::optional<PackageLicenseKind> fromRawValue(const std::string& raw);
// "Permissive" / "Freizügig" … in the language in force.
std::string title(PackageLicenseKind kind);

// The kind of a licence text. No text, or one of only blanks and tabs: `unknown`. Otherwise the text is
// upper-cased and read as an expression: enclosing parentheses are dropped, parts joined by " OR " give the
// most permissive of their kinds, parts joined by " AND " the most restrictive (parts of kind `other` do
// not count unless all are), and a single licence is judged by the identifiers it names (single()).
// Never fails.
PackageLicenseKind classify(const std::optional<std::string>& license);

// One piece of an upper-cased expression, as described above.
PackageLicenseKind evaluate(std::string_view text);
// The parts of the text between top-level occurrences of `separator` (" OR ", " AND "), outside any
// parentheses; empty parts are kept, parts are not trimmed. A text without one gives one part.
std::vector<std::string> split(std::string_view text, std::string_view separator);
// A single upper-cased licence. The text is cut into words at blanks and punctuation ("/", ",", ";", "(" …;
// "-", "+", "." and "_" stay inside a word), and a word names a licence family when it is the family's
// identifier, or the identifier followed by a version or variant ("GPL-3.0-ONLY", "GPLV3", "APACHE2",
// "BSD-3-CLAUSE", "LGPL-2.1+"). A word that merely contains an identifier names nothing: "LIMITED" is not
// MIT, "UNLICENSED" (npm's word for "no licence granted") is not the Unlicense, "SIMPLIFIED" is not MPL.
// In this order: AGPL or GPL → copyleft; LGPL, MPL, EPL or CDDL → weakCopyleft; a permissive family (MIT,
// BSD, 0BSD, Apache, ISC, zlib, Unlicense, PSF, Python, CC0, BSL-1.0, Artistic, Ruby, "Public Domain", X11,
// curl, WTFPL, OpenSSL, HPND, AFL) → permissive; anything else → other. npm's "SEE LICENSE IN <file>" points
// at a file of unknown content and is `other`.
PackageLicenseKind single(std::string_view text);

} // namespace PackageLicenseKinds

struct LicenseReport {
    struct Entry {
        std::string packageId;
        std::string name;
        std::optional<std::string> version;
        // Exactly as the manager declared it (not trimmed, not upper-cased).
        std::optional<std::string> license;
        PackageLicenseKind kind = PackageLicenseKind::unknown;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    LicenseReport() = default;
    // Keeps both and counts each distinct licence text of the entries (exact text; entries without one
    // are not counted).
    LicenseReport(Date generatedAt, std::vector<Entry> packages);

    Date generatedAt{};
    std::vector<Entry> packages;
    std::map<std::string, int> counts;
};

// Every key is always written, absent version and licence as null. Reading requires generatedAt, packages and
// counts, and packageId, name and kind of each entry; the stored counts are kept as they are.
void to_json(json& j, const LicenseReport::Entry& entry);
void from_json(const json& j, LicenseReport::Entry& entry);
void to_json(json& j, const LicenseReport& report);
void from_json(const json& j, LicenseReport& report);

} // namespace brindlewick

template <> struct std::hash<brindlewick::LicenseReport::Entry> {
    std::size_t operator()(const brindlewick::LicenseReport::Entry& entry) const noexcept;
};
