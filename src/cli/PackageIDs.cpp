/*
 * Reads package IDs from the command line into a manager and a name, and refuses bad ones with
 * errors in both languages. Parsing only splits the text and looks up the manager; whether the
 * name may be stored or handed to a manager is a separate check, so that stored entries with odd
 * names can still be removed. PackageReference builds on both: it collects the words, resolves
 * them once during parsing to report mistakes early, and again when the command asks for the
 * package.
 */
#include "cli/PackageIDs.hpp"

#include <algorithm>

#include "cli/CLIError.hpp"
#include "cli/CommandLine.hpp"
#include "cli/MissingTargets.hpp"
#include "core/process/CommandArguments.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"
#include "models/util/Text.hpp"
#include "models/ManagerKinds.hpp"

namespace brindlewick {

namespace PackageIDs {

void requireInstalled(const std::vector<std::string>& missing) {
    MissingTargets::require(missing, {"{} is not installed.", "{} ist nicht installiert.", "{} are not installed.",
                                      "{} sind nicht installiert."});
}

PackageName parse(const std::string& id) {
    // Leading colons are skipped so that the manager part cannot be empty: for ":brew:wget" start
    // is 1 and the next colon is at 5, which gives "brew" and "wget".
    std::size_t start = 0;
    while (start < id.size() && id[start] == ':') ++start;
    // Only the first colon after the manager splits, so "npm:a:b" has the name "a:b". Text without
    // such a colon, like "wget" or "::", falls through to the error.
    std::size_t colon = id.find(':', start);
    if (colon != std::string::npos) {
        std::string managerPart = id.substr(start, colon - start);
        std::string identifier = id.substr(colon + 1);
        auto manager = ManagerKinds::fromRawValue(managerPart);
        // An unknown manager and an empty name ("brew:") both end in the same error below.
        if (manager && !identifier.empty()) return {*manager, identifier};
    }
    throw ValidationError(
        "Invalid package ID “" + id + "”. Use <manager>:<name>, e.g. brew:wget, npm:typescript, mas:497799835.",
        "Ungültige Paket-ID „" + id + "“. Format <manager>:<name>, z. B. brew:wget, npm:typescript, mas:497799835.");
}

// Rebuilding the ID gives different spellings one form: ":brew:wget" and "brew:wget" become equal
// and can be compared with other IDs. Order and repeats are kept, and the name is not held to
// checkForManager.
std::vector<std::string> normalize(const std::vector<std::string>& ids) {
    std::vector<std::string> result;
    result.reserve(ids.size());
    for (const auto& id : ids) {
        PackageName name = parse(id);
        result.push_back(ManagedPackage::makeID(name.manager, name.identifier));
    }
    return result;
}

void checkForManager(const PackageName& name) {
    // The rule itself lives in Operand, so that IDs from the command line and stored identifiers
    // are judged alike.
    if (Operand::isStorableIdentifier(name.identifier)) return;
    // Shown with its marks escaped: the name cleaned of them may be a valid one, and not the one refused.
    std::string shown = text::withInvisiblesEscaped(ManagedPackage::makeID(name.manager, name.identifier));
    throw ValidationError("Invalid package ID “" + shown +
                              "”: a name must not start with “-”, hold control characters or invisible marks or "
                              "walk a path with “.” or “..”.",
                          "Ungültige Paket-ID „" + shown +
                              "“: ein Name darf nicht mit „-“ beginnen, Steuer- oder unsichtbare Zeichen "
                              "enthalten oder einen Pfad mit „.“ oder „..“ gehen.");
}

std::vector<std::string> normalizeForManager(const std::vector<std::string>& ids) {
    std::vector<std::string> result;
    result.reserve(ids.size());
    for (const auto& id : ids) {
        PackageName name = parse(id);
        // Checked before the ID is added, so the first bad name throws and the caller gets no
        // partial list.
        checkForManager(name);
        result.push_back(ManagedPackage::makeID(name.manager, name.identifier));
    }
    return result;
}

} // namespace PackageIDs

// The words are bound to this object and the check keeps `this`, so the reference must stay at its
// address until parsing is over; the commands hold it behind a shared pointer.
void PackageReference::declare(CommandLine& commandLine, cli::App& command) {
    cli::Option* option = command.add_option("package", words,
                                             tr("Package ID (brew:wget) – or manager and name (brew wget).",
                                                "Paket-ID (brew:wget) – oder Manager und Name (brew wget)."));
    // One package, in one word or two: never "[package...]".
    commandLine.showAsOne(command, *option);
    // The resolved name is thrown away here. The call is made for its errors, which then appear as
    // usage errors before the command starts.
    commandLine.addCheck(command, [this] { resolve(); });
}

namespace {

// The packages the words name, each as it was typed: a word holding a colon is a package ID, a manager
// followed by a word without one is a manager and a name, any other word a package of its own.
std::vector<std::string> packagesNamed(const std::vector<std::string>& words) {
    // A colon alone decides, even if the text before it is no manager, so a mistyped "bew:wget"
    // still counts as one package.
    auto isID = [](const std::string& word) { return word.find(':') != std::string::npos; };
    std::vector<std::string> packages;
    for (std::size_t i = 0; i < words.size(); ++i) {
        // For "brew git npm:x curl" the result is "brew git", "npm:x" and "curl". A manager as the
        // last word, or one followed by an ID, has no name to take and is listed alone.
        if (!isID(words[i]) && ManagerKinds::fromRawValue(words[i]) && i + 1 < words.size() && !isID(words[i + 1])) {
            packages.push_back(words[i] + " " + words[i + 1]);
            // Steps over the name that was just joined to its manager, or it would be counted
            // again as a package.
            ++i;
        } else {
            packages.push_back(words[i]);
        }
    }
    return packages;
}

} // namespace

// Cases are told apart by the number of words, with the several-packages case first, because
// "brew:curl git" would otherwise be refused as an unknown manager "brew:curl".
PackageName PackageReference::resolve() const {
    // A first word holding a colon is a package ID, never a manager: what follows it is another package
    // ("brew:curl git", "brew:curl brew git"). So are more than two words.
    bool several = words.size() > 2 || (words.size() == 2 && words[0].find(':') != std::string::npos);
    // The count in this message is at least 2: three words make two packages at the fewest, and a
    // first word with a colon never joins the second.
    if (several) {
        std::vector<std::string> quoted;
        for (const auto& package : packagesNamed(words)) quoted.push_back(text::withInvisiblesEscaped(package));
        std::string count = std::to_string(quoted.size());
        // The separator closes one quotation mark and opens the next, so only the outermost pair
        // is added around the joined text.
        std::string english = "“" + text::join(quoted, "”, “") + "”";
        std::string german = "„" + text::join(quoted, "“, „") + "“";
        throw ValidationError(
            "One package at a time: " + english + " are " + count + " packages. Pass one package, e.g. brew:wget.",
            "Ein Paket auf einmal: " + german + " sind " + count + " Pakete. Ein Paket angeben, z. B. brew:wget.");
    }
    if (words.size() == 2) {
        if (auto manager = ManagerKinds::fromRawValue(words[0])) {
            // The second word is taken whole as the name and may hold a colon itself: "brew a:b"
            // names "a:b" in brew.
            PackageName name{*manager, words[1]};
            if (!removesStoredEntry) PackageIDs::checkForManager(name);
            return name;
        }
        // The first word is no manager, so the message lists the valid ones; "wget curl" ends
        // here.
        std::vector<std::string> ids;
        for (ManagerKind kind : ManagerKinds::allCases()) ids.push_back(ManagerKinds::rawValue(kind));
        std::string list = text::join(ids, ", ");
        throw ValidationError("Unknown manager “" + words[0] + "”. Use: " + list + ".",
                              "Unbekannter Manager „" + words[0] + "“. Möglich: " + list + ".");
    }
    if (words.size() == 1) {
        PackageName name = PackageIDs::parse(words[0]);
        if (!removesStoredEntry) PackageIDs::checkForManager(name);
        return name;
    }
    // Only an empty word list gets this far.
    throw ValidationError("Pass one package, e.g. brew:wget.", "Ein Paket angeben, z. B. brew:wget.");
}

} // namespace brindlewick
