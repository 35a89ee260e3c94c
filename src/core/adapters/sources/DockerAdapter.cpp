/*
 * Turns the JSON lines of `docker images` into package entries and builds the command words that
 * remove an image or find its containers. scan runs the listing and hands the output to parse,
 * which reads the fields of a row, forms its identifier and drops rows that could not be named to
 * docker again. uninstallArguments later splits that identifier with the same helper that parse
 * used to check it. dependents prefers the image ID that parse stored in the metadata. Updating,
 * installing and switching versions yield no commands.
 */
#include "core/adapters/sources/DockerAdapter.hpp"

#include <algorithm>
#include <ctime>

#include "core/adapters/ManagerArguments.hpp"
#include "core/adapters/PartialScan.hpp"
#include "core/process/ProcessError.hpp"
#include "core/process/ProcessRunner.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/L10n.hpp"
#include "models/LocalizedError.hpp"
#include "models/util/DecimalNumber.hpp"
#include "models/util/Regex.hpp"
#include "models/util/Text.hpp"
#include "models/ManagerKind.hpp"

namespace brindlewick {

DockerAdapter::DockerAdapter() : PackageManagerAdapter(ManagerKind::docker, "docker") {}

namespace {

// A key that is missing, null or of another type gives nothing. Without the type check get would
// throw on a number, and one odd row would end the whole listing.
std::optional<std::string> stringField(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// An image reference: "<repository>:<tag>" split and each part checked (the repository may hold a registry's
// "host:port/"), or an image ID as a name. Throws LocalizedError otherwise.
Operand imageOperand(const std::string& reference) {
    // The last slash decides what the last colon means. In "localhost:5000/app" the colon (9) lies
    // before the slash (14), so it belongs to a port and the whole text is one name. In
    // "localhost:5000/app:1.2" the colon (18) lies behind it, which gives "localhost:5000/app" and
    // "1.2".
    size_t slash = reference.rfind('/');
    size_t colon = reference.rfind(':');
    // The prefix test keeps an ID such as "sha256:ab12" whole; by its colon alone it would be
    // split into a repository "sha256" and a tag "ab12".
    bool tagged = colon != std::string::npos && (slash == std::string::npos || colon > slash) &&
                  !text::startsWith(reference, "sha256:");
    if (!tagged) return Operand::name(reference);
    return Operand::joined(Operand::name(reference.substr(0, colon)), ":",
                           Operand::version(reference.substr(colon + 1)));
}

// Uses the throw of imageOperand as the answer, so parse filters by the very rule that
// uninstallArguments and dependents apply later. Errors of other types pass through.
bool isImageReference(const std::string& reference) {
    try {
        (void)imageOperand(reference);
        return true;
    } catch (const LocalizedError&) {
        return false;
    }
}

} // namespace

std::optional<Date> DockerAdapter::createdDate(std::string_view text) {
    // The date part is ASCII: a non-ASCII character among the first 25 means another form.
    static const Regex form(
        R"(^([0-9]{4})-([0-9]{2})-([0-9]{2}) ([0-9]{2}):([0-9]{2}):([0-9]{2}) ([+-])([0-9]{2})([0-9]{2})$)");
    // Must come before the loop and the cut below, which both rely on 25 characters being there.
    if (text.size() < 25) return std::nullopt;
    for (size_t i = 0; i < 25; ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80) return std::nullopt;
    // Text behind the offset, such as the zone name in "2024-05-01 14:30:00 +0200 CEST", is cut
    // off first because the pattern has to cover the whole piece.
    auto match = form.fullMatchGroups(text.substr(0, 25));
    if (!match) return std::nullopt;
    auto number = [&](size_t group) { return numbers::decimalIn(match->group(group), 0, 9999).value_or(0); };
    std::tm parts{};
    // std::tm counts years from 1900 and months from 0, so "2024-05" becomes 124 and 4.
    parts.tm_year = number(1) - 1900;
    parts.tm_mon = number(2) - 1;
    parts.tm_mday = number(3);
    parts.tm_hour = number(4);
    parts.tm_min = number(5);
    parts.tm_sec = number(6);
    // timegm does not fail on parts that are too large but rolls them over: hour 24 would become
    // the next day. Second 60 is let through as a leap second.
    if (parts.tm_mon > 11 || parts.tm_mday < 1 || parts.tm_mday > 31 || parts.tm_hour > 23 || parts.tm_min > 59 ||
        parts.tm_sec > 60)
        return std::nullopt;
    // timegm reads the parts as UTC whatever the Mac's time zone is, so the written offset is
    // taken off afterwards: 14:30:00 +0200 has an offset of 7200 seconds and gives 12:30:00 UTC,
    // while -0500 moves the time five hours later.
    std::time_t utc = ::timegm(&parts);
    long offset = (number(8) * 60L + number(9)) * 60L;
    if (match->group(7) == "-") offset = -offset;
    return dates::fromSeconds(utc - offset);
}

std::vector<ManagedPackage> DockerAdapter::parse(std::string_view images) {
    std::vector<ManagedPackage> packages;
    for (const auto& line : text::splitLines(images)) {
        if (line.empty()) continue;
        auto parsed = BrindlewickJSON::parseOrNothing(line);
        if (!parsed || !parsed->is_object()) continue;
        const json& object = *parsed;
        auto imageID = stringField(object, "ID");
        if (!imageID) continue;
        // A missing field gets docker's own placeholder, so the tests below need to know one
        // spelling for both cases.
        std::string repository = stringField(object, "Repository").value_or("<none>");
        std::string tag = stringField(object, "Tag").value_or("<none>");
        auto size = stringField(object, "Size");
        auto created = stringField(object, "CreatedAt");
        auto digest = stringField(object, "Digest");
        // An empty optional compares unequal to the text, so a row without a digest passes here
        // unchanged.
        if (digest == "<none>") digest.reset();

        std::map<std::string, std::string> metadata{{"imageID", *imageID}};
        if (size) metadata["size"] = *size;
        if (created) metadata["createdAt"] = *created;
        if (digest) metadata["digest"] = *digest;
        std::string identifier = repository != "<none>" && tag != "<none>" ? repository + ":" + tag : *imageID;
        // An image docker could not be handed by its reference is left out: it can never be acted on.
        if (!isImageReference(identifier) || !isImageReference(*imageID)) continue;
        std::optional<std::string> description;
        if (size) description = tr("Size " + *size, "Größe " + *size);
        packages.emplace_back(ManagerKind::docker, identifier, repository != "<none>" ? repository : *imageID,
                              tag != "<none>" ? tag : "–", std::nullopt, false, ManagedPackage::PinState::unpinned,
                              ManagedPackage::InstallReason::explicit_, std::nullopt, description, std::nullopt,
                              created ? createdDate(*created) : std::nullopt, false, std::move(metadata));
    }
    // Rows without a tag can share one image ID and so one identifier; the stable sort leaves
    // those in docker's order.
    std::stable_sort(packages.begin(), packages.end(),
                     [](const ManagedPackage& a, const ManagedPackage& b) { return a.identifier() < b.identifier(); });
    return packages;
}

std::vector<ManagedPackage> DockerAdapter::scan(const ManagerContext& context) const {
    try {
        return parse(context.run({"images", "--format", "{{json .}}"}, {0}, {}).stdoutString());
    } catch (const ProcessError& error) {
        // A failed exit whose message has one of these texts is reported as docker not running,
        // with the exit code kept in the message. Other failures are rethrown below as they came.
        if (error.kind() == ProcessError::Kind::nonZeroExit &&
            (text::contains(error.detail(), "Cannot connect") || text::contains(error.detail(), "daemon"))) {
            std::string code = std::to_string(error.number());
            throw ManagerNotRunningError(ProcessError::invalidOutput(
                error.command(), tr("Docker is not running – start Docker Desktop (exit " + code + ")",
                                    "Docker läuft nicht – Docker Desktop starten (Code " + code + ")")));
        }
        throw;
    }
}

std::vector<CommandArguments> DockerAdapter::updateArguments(const std::vector<ManagedPackage>&) const { return {}; }

CommandArguments DockerAdapter::uninstallArguments(const ManagedPackage& package, bool ignoreDependencies) const {
    CommandArguments arguments{"rmi"};
    if (ignoreDependencies) arguments.add("--force");
    // "--" ends the options, so "--force" has to be added before it. imageOperand throws
    // LocalizedError for an identifier it refuses, and then no command is returned.
    arguments.add("--").add(imageOperand(package.identifier()));
    return arguments;
}

CommandArguments DockerAdapter::installArguments(const Packfile::Entry&, bool) const { return {}; }

std::optional<std::string> DockerAdapter::updateBlockReason(const ManagedPackage& package) const {
    return tr("pull a newer image with docker pull " + package.identifier(),
              "neueres Image holen mit docker pull " + package.identifier());
}

std::optional<std::string> DockerAdapter::uninstallBlockReason(const ManagedPackage& package) const {
    return ManagerArguments::unsafeOperandReason(package.identifier());
}

std::vector<std::string> DockerAdapter::dependents(const ManagedPackage& package, const ManagerContext& context) const {
    auto imageID = package.metadata.find("imageID");
    // The ID also finds containers that were started through another tag of the same image. The
    // identifier stands in when the metadata holds no ID.
    std::string reference = imageID != package.metadata.end() ? imageID->second : package.identifier();
    CommandArguments arguments{"ps", "--all", "--filter"};
    // docker takes the filter and its value as one word, "ancestor=<image>", so the checked
    // operand is joined to the prefix. The format prints just the names, one container a line.
    arguments.add("ancestor=", imageOperand(reference)).add("--format").add("{{.Names}}");
    ProcessResult result = context.run(arguments, {0}, {});
    std::vector<std::string> containers;
    for (const auto& line : text::splitLines(result.stdoutString()))
        if (!line.empty()) containers.push_back(tr("container " + line, "Container " + line));
    return containers;
}

std::optional<CommandArguments> DockerAdapter::switchVersionArguments(const ManagedPackage&, const std::string&) const {
    return std::nullopt;
}

} // namespace brindlewick
