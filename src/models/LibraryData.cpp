/*
 * Finds, compares, sorts, checks and serialises the user's notes and profiles. Lookups walk a list
 * from the front and return the first match, so they need no sorted input. Package IDs are matched
 * and ordered through their canonical text and profile names without regard to case, whereas ==
 * and the hashes at the end work on the exact stored bytes. Two spellings of one ID can therefore
 * be the same ID and still make unequal notes. The library's JSON conversions hand each list
 * element to the note and profile conversions.
 */
#include "models/LibraryData.hpp"

#include <algorithm>
#include <functional>

#include "models/BrindlewickJSON.hpp"
#include "models/L10n.hpp"
#include "models/util/NameCollation.hpp"
#include "models/util/CanonicalText.hpp"
#include "models/util/Text.hpp"
#include "models/util/HashCombine.hpp"

namespace brindlewick {

std::optional<std::string> LibraryData::note(const std::string& packageId) const {
    for (const auto& note : notes)
        if (sameID(note.packageId, packageId)) return note.text;
    return std::nullopt;
}

// The position holds only until the list is sorted or has elements inserted or removed, so look it
// up again after such a change.
std::optional<std::size_t> LibraryData::profileIndex(const std::string& name) const {
    for (std::size_t i = 0; i < profiles.size(); ++i)
        if (namesMatch(profiles[i].name, name)) return i;
    return std::nullopt;
}

std::optional<LibraryData::Profile> LibraryData::profile(const std::string& name) const {
    // Returns a copy: editing it leaves the library as it was. To change a stored profile, go
    // through profileIndex.
    if (auto index = profileIndex(name)) return profiles[*index];
    return std::nullopt;
}

bool LibraryData::sameID(const std::string& a, const std::string& b) {
    // Byte-equal IDs are settled by the first test, without building two canonical strings.
    return a == b || text::canonical(a) == text::canonical(b);
}

// Canonicalises both sides as sameID does, so two forms of one ID are neither before the other and
// the stable sorts keep their given order.
bool LibraryData::idBefore(const std::string& a, const std::string& b) {
    // UTF-8 byte order is the order of Unicode scalar values.
    return text::canonical(a) < text::canonical(b);
}

bool LibraryData::namesMatch(const std::string& a, const std::string& b) {
    return text::compareCaseInsensitive(a, b) == 0;
}

void LibraryData::sortIDs(std::vector<std::string>& ids) { std::stable_sort(ids.begin(), ids.end(), idBefore); }

void LibraryData::sortNotes(std::vector<Note>& notes) {
    std::stable_sort(notes.begin(), notes.end(),
                     [](const Note& a, const Note& b) { return idBefore(a.packageId, b.packageId); });
}

void LibraryData::sortProfiles(std::vector<Profile>& profiles) {
    // The language is read once per sort, so one set of rules serves every comparison; an order
    // that changed midway would break what std::stable_sort requires.
    NameCollation collation(AppLanguages::rawValue(L10n::language()));
    std::stable_sort(profiles.begin(), profiles.end(), [&collation](const Profile& a, const Profile& b) {
        return collation.compare(a.name, b.name) < 0;
    });
}

LibraryError LibraryError::noSuchProfile(const std::string& name) {
    return {Kind::noSuchProfile, "There is no profile “" + name + "”.", "Es gibt kein Profil „" + name + "“."};
}

LibraryError LibraryError::profileExists(const std::string& name) {
    return {Kind::profileExists, "The profile “" + name + "” already exists.",
            "Das Profil „" + name + "“ gibt es schon."};
}

LibraryError LibraryError::invalidName() {
    return {Kind::invalidName, "Profile names must not be empty.", "Profilnamen dürfen nicht leer sein."};
}

LibraryError LibraryError::unprintableName() {
    // Shares its kind with invalidName, so code that looks only at kind() cannot tell the two
    // apart; the message does.
    return {Kind::invalidName, "Profile names must not hold control characters or invisible marks.",
            "Profilnamen dürfen keine Steuerzeichen oder unsichtbaren Zeichen enthalten."};
}

// Nothing is trimmed here: a name of two blanks is not empty to this check, so trim before
// calling.
std::optional<LibraryError> LibraryError::nameProblem(const std::string& trimmedName) {
    if (trimmedName.empty()) return invalidName();
    if (!text::isPlainText(trimmedName)) return unprintableName();
    return std::nullopt;
}

LibraryError LibraryError::unreadableFile(const std::string& path, const LocalizedError& reason) {
    // Takes english() and german() from the reason instead of what(), which would put the current
    // language into both texts.
    return {Kind::unreadableFile,
            "The library file " + path + " could not be read and was left unchanged (" + reason.english() + ").",
            "Die Bibliotheksdatei " + path + " konnte nicht gelesen werden und blieb unverändert (" + reason.german() +
                ")."};
}

void to_json(json& j, const LibraryData::Note& note) {
    j = json{{"packageId", note.packageId}, {"text", note.text}, {"updatedAt", note.updatedAt}};
}

// Fields are filled one by one, so an exception at a later key leaves the earlier ones already
// overwritten.
void from_json(const json& j, LibraryData::Note& note) {
    note.packageId = jsonio::required<std::string>(j, "packageId");
    note.text = jsonio::required<std::string>(j, "text");
    note.updatedAt = jsonio::required<Date>(j, "updatedAt");
}

void to_json(json& j, const LibraryData::Profile& profile) {
    j = json::object();
    j["name"] = profile.name;
    jsonio::putNullable(j, "description", profile.description);
    j["packages"] = profile.packages;
    j["createdAt"] = profile.createdAt;
}

void from_json(const json& j, LibraryData::Profile& profile) {
    profile.name = jsonio::required<std::string>(j, "name");
    profile.description = jsonio::optional<std::string>(j, "description");
    profile.packages = jsonio::required<std::vector<std::string>>(j, "packages");
    profile.createdAt = jsonio::required<Date>(j, "createdAt");
}

void to_json(json& j, const LibraryData& library) {
    j = json{{"notes", library.notes}, {"profiles", library.profiles}};
}

// Neither list is sorted or searched for duplicates while reading; order and repeats stay as
// stored.
void from_json(const json& j, LibraryData& library) {
    library.notes = jsonio::required<std::vector<LibraryData::Note>>(j, "notes");
    library.profiles = jsonio::required<std::vector<LibraryData::Profile>>(j, "profiles");
}

} // namespace brindlewick

namespace {
std::size_t hashDate(brindlewick::Date date) {
    return std::hash<long long>{}(static_cast<long long>(date.time_since_epoch().count()));
}
} // namespace

std::size_t
std::hash<brindlewick::LibraryData::Note>::operator()(const brindlewick::LibraryData::Note& note) const noexcept {
    std::size_t seed = std::hash<std::string>{}(note.packageId);
    brindlewick::hashCombine(seed, std::hash<std::string>{}(note.text));
    brindlewick::hashCombine(seed, hashDate(note.updatedAt));
    return seed;
}

std::size_t std::hash<brindlewick::LibraryData::Profile>::operator()(
    const brindlewick::LibraryData::Profile& profile) const noexcept {
    std::size_t seed = std::hash<std::string>{}(profile.name);
    // An absent description adds a fixed 1, while an empty one adds the hash of an empty string,
    // as == also tells them apart. The packages follow in list order, which matters to == too.
    brindlewick::hashCombine(seed, profile.description ? std::hash<std::string>{}(*profile.description) : 1);
    for (const auto& id : profile.packages) brindlewick::hashCombine(seed, std::hash<std::string>{}(id));
    brindlewick::hashCombine(seed, hashDate(profile.createdAt));
    return seed;
}
