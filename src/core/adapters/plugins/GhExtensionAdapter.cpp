/*
 * Turns the extensions folder of the GitHub CLI into package records, finds newer versions for
 * them and builds the argument lists that install, upgrade and remove them. A scan first sorts the
 * folder's entries into local, binary or git ones, then asks for newest versions in parallel, and
 * only when the options want that. What an entry's files reveal goes into the record's metadata
 * under keys such as "kind", "command", "path" and "remote"; look-up, block reasons, hints and
 * details work from these keys and do not read the files again. A changed key or value in
 * packages() must therefore be changed in those readers too. Search is separate: it asks GitHub
 * and yields repository names in the form that the install check accepts.
 */
#include "core/adapters/plugins/GhExtensionAdapter.hpp"

#include <algorithm>

#include "core/Context.hpp"
#include "core/adapters/ManagerArguments.hpp"
#include "core/registries/ParseSupport.hpp"
#include "core/util/TextFiles.hpp"
#include "core/util/FolderListing.hpp"
#include "core/registries/ToolReleases.hpp"
#include "core/adapters/PartialScan.hpp"
#include "core/util/WebAddress.hpp"
#include "core/util/YAMLText.hpp"
#include "core/platform/EntryDates.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "core/process/HTTPClient.hpp"
#include "core/process/ProcessRunner.hpp"
#include "core/util/TaskGroup.hpp"
#include "models/DetailSection.hpp"
#include "models/L10n.hpp"
#include "models/LocalizedError.hpp"
#include "models/ManagedPackage.hpp"
#include "models/VersionOrder.hpp"
#include "models/util/Regex.hpp"
#include "models/util/Text.hpp"
#include "models/ManagerKind.hpp"

namespace brindlewick {

GhExtensionAdapter::GhExtensionAdapter() : PackageManagerAdapter(ManagerKind::gh, "gh") {}

namespace fs = std::filesystem;

namespace {

std::string metadataValue(const ManagedPackage& package, const std::string& key, const std::string& fallback) {
    return package.metadataEntry(key).value_or(fallback);
}

// The text without its first `count` characters (code points).
std::string droppingCharacters(std::string_view text, size_t count) {
    // Steps over one byte and then over the UTF-8 continuation bytes (10xxxxxx) behind it, so the
    // cut never falls inside a character: for "éa" and a count of 1, i ends at 2 and "a" is left.
    // A count beyond the text's length gives "".
    size_t i = 0;
    while (count > 0 && i < text.size()) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
        --count;
    }
    return std::string(text.substr(i));
}

// The first `count` characters (code points).
std::string prefixCharacters(std::string_view text, size_t count) {
    // Same walk as above, but the part before i is kept. A text shorter than `count` comes back
    // whole.
    size_t i = 0;
    while (count > 0 && i < text.size()) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
        --count;
    }
    return std::string(text.substr(0, i));
}

// The command an extension runs as: its metadata "command", else its name.
std::string commandOf(const ManagedPackage& package) { return metadataValue(package, "command", package.name); }

// The command as an operand: a name of one piece. Operand::name shows a text it refuses escaped; what passes
// it is plain text, shown as it is when it holds a slash.
Operand commandOperand(const ManagedPackage& package) {
    std::string command = commandOf(package);
    Operand operand = Operand::name(command);
    if (command.find_first_of("/\\") != std::string::npos) {
        throw LocalizedError("“" + command + "” is not a valid package name",
                             "„" + command + "“ ist kein gültiger Paketname");
    }
    return operand;
}

} // namespace

// ---- git folder readers ----

std::optional<std::string> GhExtensionAdapter::gitRemote(const fs::path& folder) {
    auto config = TextFiles::readUTF8(folder / ".git" / "config");
    if (!config) return std::nullopt;
    bool inOrigin = false;
    for (const auto& piece : text::split(*config, "\n", true)) {
        std::string line = text::trimmedBlanks(piece);
        if (text::startsWith(line, "[")) {
            // Each section header sets the flag anew, so the url of another remote, before or
            // after origin, is not taken. The header must match in exactly this spelling.
            inOrigin = line == "[remote \"origin\"]";
            continue;
        }
        if (!inOrigin || !text::startsWith(line, "url")) continue;
        // Only the first "=" separates key and value; further ones belong to the address and stay
        // in it.
        size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        return text::trimmedBlanks(std::string_view(line).substr(equals + 1));
    }
    return std::nullopt;
}

std::optional<std::string> GhExtensionAdapter::gitHead(const fs::path& folder) {
    fs::path gitFolder = folder / ".git";
    auto head = TextFiles::readUTF8(gitFolder / "HEAD");
    if (!head) return std::nullopt;
    std::string trimmed = text::trimmed(*head);
    // Without the "ref: " prefix HEAD holds the commit itself (detached). With it, the text after
    // these five characters is the ref: "ref: refs/heads/main" gives "refs/heads/main".
    if (!text::startsWith(trimmed, "ref: ")) return trimmed;
    std::string ref = trimmed.substr(5);
    // A ref name is a path below .git; one that climbs out of it names no ref of this clone.
    fs::path refPath(ref);
    // An absolute path must be refused here, because joining it to gitFolder with "/" would drop
    // gitFolder and read the file it names.
    if (ref.empty() || refPath.is_absolute()) return std::nullopt;
    for (const auto& part : refPath)
        if (part == "..") return std::nullopt;
    // The loose file is asked first: git writes a moved branch there, while packed-refs may still
    // hold the older commit of the same ref.
    if (auto loose = TextFiles::readUTF8(gitFolder / refPath)) return text::trimmed(*loose);
    std::string packed = TextFiles::readUTF8(gitFolder / "packed-refs").value_or("");
    for (const auto& line : text::split(packed, "\n", true)) {
        // A line reads "<commit> <ref>". The blank in front of the ref makes the whole name match,
        // not just the end of a longer one, and the cut at the first blank then leaves the commit.
        if (!text::endsWith(line, " " + ref)) continue;
        return line.substr(0, line.find(' '));
    }
    return std::nullopt;
}

std::optional<std::string> GhExtensionAdapter::repositoryPath(std::string_view remote) {
    std::string_view path;
    if (text::contains(remote, "://")) {
        path = WebAddress::writtenPath(remote);
    } else if (size_t colon = remote.find(':'); colon != std::string_view::npos) {
        path = remote.substr(colon + 1);
    } else {
        path = remote;
    }
    if (text::endsWith(path, ".git")) path.remove_suffix(4);
    auto pieces = text::split(path, "/", true);
    // A deeper path such as "group/team/repo" has no owner and repository to tell apart, so it
    // gives nothing; packages() then uses the folder name as identifier.
    if (pieces.size() != 2) return std::nullopt;
    return pieces[0] + "/" + pieces[1];
}

std::optional<std::string> GhExtensionAdapter::webURL(std::string_view remote) {
    auto path = repositoryPath(remote);
    if (!path) return std::nullopt;
    std::string host;
    if (text::contains(remote, "://")) {
        host = WebAddress::host(std::string(remote)).value_or(gitHubWebHost);
    } else {
        auto atPieces = text::split(remote, "@", true);
        std::vector<std::string> hostPieces;
        if (!atPieces.empty()) hostPieces = text::split(atPieces.back(), ":", true);
        host = hostPieces.empty() ? std::string(gitHubWebHost) : hostPieces.front();
    }
    // The result is an https address whatever scheme the remote uses, so an ssh remote also gets a
    // page address.
    return "https://" + host + "/" + *path;
}

bool GhExtensionAdapter::isSafeGitRemote(std::string_view remote) {
    for (char c : remote) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
        // refused as control characters.
        auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F) return false;
    }
    if (!ManagerArguments::isSafeOperand(remote)) return false;
    if (text::startsWith(remote, "https://") || text::startsWith(remote, "ssh://"))
        return WebAddress::host(std::string(remote)).has_value();
    // The short form admits only the user "git". The host must begin and end with a letter or
    // digit, and the path may begin neither with "-" nor with "/", so "git@host:-x" does not
    // match.
    static const Regex shortForm(R"(^git@[A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?:[A-Za-z0-9_.~][A-Za-z0-9_.~/-]*$)");
    return shortForm.fullMatch(remote);
}

// ---- the extensions folder ----

fs::path GhExtensionAdapter::extensionsDirectory(const std::map<std::string, std::string>& environment,
                                                 const fs::path& fallbackHome) {
    if (auto xdg = environment.find("XDG_DATA_HOME"); xdg != environment.end())
        return fs::path(xdg->second) / "gh" / "extensions";
    auto home = environment.find("HOME");
    fs::path base = home != environment.end() ? fs::path(home->second) : fallbackHome;
    return base / ".local" / "share" / "gh" / "extensions";
}

std::map<std::string, std::string> GhExtensionAdapter::parseManifest(std::string_view text, const std::string& source) {
    YAML::Node manifest = YAMLText::parse(text, source);
    std::map<std::string, std::string> values;
    // A document that is no mapping, such as a list, gives an empty map rather than an error;
    // packages() then works with its fallback values.
    if (!manifest.IsMap()) return values;
    // Scalar() is the text as written, which is why packages() compares "ispinned" with the text
    // "true". A key without a value is null, not a scalar, and is left out, so its fallback
    // applies.
    for (const auto& entry : manifest)
        if (entry.first.IsScalar() && entry.second.IsScalar()) values[entry.first.Scalar()] = entry.second.Scalar();
    return values;
}

// The order of the tests decides the kind: a link is local whatever it leads to, a folder with a
// manifest is binary even if it also holds a .git folder, and only the rest is tried as a clone.
std::vector<ManagedPackage> GhExtensionAdapter::packages(const fs::path& folder) {
    std::vector<ManagedPackage> records;
    for (const auto& name : FolderListing::visibleNames(folder)) {
        if (!text::startsWith(name, "gh-")) continue;
        fs::path entry = folder / name;
        // The command is the folder name without "gh-": "gh-dash" is run as "gh dash".
        std::string command = name.substr(3);
        // An extension gh could not be handed by its command ("gh--x") is left out: it can never be acted on.
        if (!Operand::tryName(command)) continue;
        std::optional<Date> installedAt = platform::entryCreationDate(entry);
        std::map<std::string, std::string> metadata{{"path", entry.string()}, {"command", command}};
        // Captures the metadata by reference and moves it into the record. Metadata entries must
        // therefore be set before the call, and it may be called only once per folder entry.
        auto make = [&](std::string identifier, std::string version, ManagedPackage::PinState pin,
                        std::optional<std::string> homepage) {
            // An identifier from a manifest or remote that is no name is replaced by the extension's own.
            if (!Operand::tryName(identifier)) identifier = name;
            records.emplace_back(ManagerKind::gh, std::move(identifier), command, std::move(version), std::nullopt,
                                 false, pin, ManagedPackage::InstallReason::explicit_, std::nullopt, std::nullopt,
                                 std::move(homepage), installedAt, false, std::move(metadata));
        };

        std::error_code linkError;
        // symlink_status looks at the link itself; status would follow it and report the folder
        // behind it, and the entry would pass for an ordinary one.
        if (fs::is_symlink(fs::symlink_status(entry, linkError)) && !linkError) {
            metadata["kind"] = "local";
            std::error_code resolveError;
            // canonical fails when the link leads nowhere. The extension is still listed then,
            // with the link's own path as target.
            fs::path target = fs::canonical(entry, resolveError);
            metadata["target"] = resolveError ? entry.string() : target.string();
            // The folder linked to lies outside gh's own: it is never measured or read.
            if (!Operand::tryPathInside(name, folder)) metadata.erase("path");
            make(name, "local", ManagedPackage::PinState::unpinned, std::nullopt);
            continue;
        }
        // Files of the extension are read only when they lie inside gh's folder.
        if (!Operand::tryPathInside(entry / "manifest.yml", folder) || !Operand::tryPathInside(entry / ".git", folder))
            continue;

        // Without a manifest text the entry falls through to the git branch below.
        if (auto manifestText = TextFiles::readDocument(entry / "manifest.yml")) {
            auto manifest = parseManifest(*manifestText, (entry / "manifest.yml").string());
            auto get = [&](const std::string& key, const std::string& fallback) {
                auto found = manifest.find(key);
                return found == manifest.end() ? fallback : found->second;
            };
            std::string owner = get("owner", "");
            std::string repo = get("name", name);
            std::string host = get("host", gitHubWebHost);
            // A manifest without a tag shows "–" as its version instead of an empty text.
            std::string tag = get("tag", "–");
            bool pinned = get("ispinned", "") == "true";
            metadata["kind"] = "binary";
            metadata["tag"] = tag;
            metadata["host"] = host;
            // One leading "v" is cut for the version shown and compared, so "v1.2.3" becomes
            // "1.2.3"; the metadata keeps the tag as gh wrote it.
            std::string version = text::startsWith(tag, "v") ? tag.substr(1) : tag;
            std::optional<std::string> homepage;
            if (!owner.empty()) homepage = "https://" + host + "/" + owner + "/" + repo;
            // Without an owner the identifier is the bare folder name. It holds no "/", and
            // latest() takes that as a sign that there is no repository to ask.
            make(owner.empty() ? name : owner + "/" + repo, version,
                 pinned ? ManagedPackage::PinState::native : ManagedPackage::PinState::unpinned, homepage);
            continue;
        }

        auto commit = gitHead(entry);
        // A folder with neither a manifest nor a readable head is no extension and is left out.
        if (!commit) continue;
        auto remote = gitRemote(entry);
        metadata["kind"] = "git";
        // The full commit is kept for the details, while the record's version holds only its first
        // seven characters.
        metadata["commit"] = *commit;
        if (remote) metadata["remote"] = *remote;
        std::optional<std::string> pinnedTo;
        // The first marker in listing order counts.
        auto listing = FolderListing::list(entry, FolderListing::Hidden::included, FolderListing::Order::asListed);
        for (const auto& innerName : listing.names) {
            if (text::startsWith(innerName, ".pin-")) {
                // The text after the five characters of ".pin-" is what the extension is pinned
                // to: ".pin-v2" gives "v2".
                pinnedTo = innerName.substr(5);
                break;
            }
        }
        if (pinnedTo) metadata["pinnedTo"] = *pinnedTo;
        std::optional<std::string> path = remote ? repositoryPath(*remote) : std::nullopt;
        // The length of seven must equal the one in latest(): scan() compares both texts for
        // equality, and different lengths would make every clone look outdated.
        make(path ? *path : name, prefixCharacters(*commit, 7),
             pinnedTo ? ManagedPackage::PinState::native : ManagedPackage::PinState::unpinned,
             remote ? webURL(*remote) : std::nullopt);
    }
    return records;
}

std::optional<std::string> GhExtensionAdapter::latest(const ManagedPackage& package, const std::optional<fs::path>& git,
                                                      const ManagerContext& context) {
    std::string kind = metadataValue(package, "kind", "");
    if (kind == "binary") {
        // Releases are asked from GitHub's own host only. An extension from another host gets no
        // newest version, which counts as no answer and not as a failure.
        if (metadataValue(package, "host", "") != gitHubWebHost) return std::nullopt;
        if (!text::contains(package.identifier(), "/")) return std::nullopt;
        return ToolReleases::gitHubChecked(package.identifier(), context);
    }
    // Local extensions end here, and so do clones when git was not found or there is no runner.
    if (kind != "git" || !git || !context.runner) return std::nullopt;
    auto remote = package.metadataEntry("remote");
    // The remote comes from a file of the clone: only plain network addresses reach git, after "--", and
    // git may not ask for credentials on a terminal.
    if (!remote || !isSafeGitRemote(*remote)) return std::nullopt;
    // A remote that git cannot ask fails the look-up: the extension was not checked.
    ProcessResult result =
        context.runner->run(*git, {"ls-remote", "--", Operand::address(*remote), "HEAD"}, ProcessRunner::Duration(30),
                            {0}, {{"GIT_TERMINAL_PROMPT", "0"}}, context.stop);
    // git prints "<commit><tab>HEAD", so the first run of non-blank characters is the commit. A
    // remote without commits prints nothing and gives no answer.
    std::string output = result.stdoutString();
    static const Regex word(R"(\S+)");
    auto first = word.firstMatch(output);
    if (!first) return std::nullopt;
    return prefixCharacters(first->group(), 7);
}

std::vector<ManagedPackage> GhExtensionAdapter::scan(const ManagerContext& context) const {
    // The folder is looked up with the environment the runner gives its processes. Without a
    // runner the map is empty, and the context's home folder decides.
    std::map<std::string, std::string> environment =
        context.runner ? context.runner->environment : std::map<std::string, std::string>{};
    fs::path fallbackHome = context.context ? context.context->homeDirectory : fs::path("/");
    std::vector<ManagedPackage> records = packages(extensionsDirectory(environment, fallbackHome));
    // Without the check for newer versions the scan ends here, before git or the network is used.
    if (!context.options.checkOutdated || records.empty()) return records;

    ExecutableLocator locator(environment, std::vector<std::string>{});
    std::optional<fs::path> git = locator.locate("git");
    auto latestOfEach =
        runBounded<std::string>(records, context.stop, [&](const ManagedPackage& record, StopToken token) {
            // Each look-up works on its own copy of the context, because it carries the stop token
            // of its task and the shared context must stay unchanged.
            ManagerContext own = context;
            own.stop = token;
            return latest(record, git, own);
        });
    std::map<std::string, std::string> answers;
    // The answers lie in the order of the records, so one index serves both; an empty slot means
    // there was no answer.
    for (size_t i = 0; i < records.size(); ++i)
        if (latestOfEach.answers[i]) answers[records[i].id()] = *latestOfEach.answers[i];
    for (auto& record : records) {
        auto answer = answers.find(record.id());
        // A record without an answer is not marked as checked, which keeps "unknown" apart from
        // "up to date".
        if (answer == answers.end()) continue;
        record.latestVersion = answer->second;
        record.outdatedChecked = true;
        // Commits have no order, so for a clone any difference counts as outdated: "3f2a9c1"
        // against "b81e004". Versions of binaries can be compared, and a release older than the
        // installed one is no update.
        if (metadataValue(record, "kind", "") == "git")
            record.isOutdated = answer->second != record.installedVersion;
        else
            record.isOutdated = VersionOrder::isNewer(answer->second, record.installedVersion);
    }
    // This must come last, since it is handed the records together with the failure, and they
    // should carry the answers that did arrive.
    throwIfNotChecked(records, latestOfEach.failure);
    return records;
}

std::vector<CommandArguments> GhExtensionAdapter::updateArguments(const std::vector<ManagedPackage>& packages) const {
    // gh reads every word after "--" as a name.
    CommandArguments arguments{"extension", "upgrade", "--"};
    // gh gets the command and not the identifier: "dash" and "poi" give "extension upgrade -- dash
    // poi". A single refused command throws, and then no argument list is made for the others
    // either.
    for (const auto& package : packages) arguments.add(commandOperand(package));
    return {arguments};
}

// The flag for ignoring dependencies has no effect here.
CommandArguments GhExtensionAdapter::uninstallArguments(const ManagedPackage& package, bool) const {
    return {"extension", "remove", "--", commandOperand(package)};
}

bool GhExtensionAdapter::isInstallableName(std::string_view identifier) {
    // The host with an optional port may be missing, so both "owner/gh-x" and
    // "host:8443/owner/gh-x" match. No part may begin with "-", and only the repository may begin
    // with "_" or ".".
    static const Regex form(
        R"(^(?:[A-Za-z0-9][A-Za-z0-9.-]*(?::[0-9]+)?/)?[A-Za-z0-9][A-Za-z0-9-]*/[A-Za-z0-9_.][A-Za-z0-9_.-]*$)");
    return form.fullMatch(identifier);
}

CommandArguments GhExtensionAdapter::installArguments(const Packfile::Entry& entry, bool exactVersion) const {
    if (!isInstallableName(entry.identifier)) {
        // The refused identifier is shown with its invisible characters escaped, so that the
        // message reveals why a name that looks right did not pass.
        std::string shown = text::withInvisiblesEscaped(entry.identifier);
        throw LocalizedError("“" + shown + "” is not a GitHub CLI extension repository (owner/repository)",
                             "„" + shown + "“ ist kein Repository einer GitHub-CLI-Erweiterung (Besitzer/Repository)");
    }
    CommandArguments arguments{"extension", "install"};
    // "--pin" has to stand before "--", as gh would take it for a name after that. When an exact
    // version is wanted but the entry has none, the newest one is installed without an error.
    if (exactVersion && entry.version) arguments.add("--pin").add(Operand::version(*entry.version));
    arguments.add("--").add(Operand::name(entry.identifier));
    return arguments;
}

std::optional<std::string> GhExtensionAdapter::updateBlockReason(const ManagedPackage& package) const {
    // The first reason that applies is given, and nothing means the update may run. The link comes
    // first because its advice, to update at the target, holds whatever else is true of the
    // extension.
    if (metadataValue(package, "kind", "") == "local") {
        auto target = package.metadataEntry("target");
        return tr("a local extension (symlink to " + target.value_or("a folder") + ") – update it there",
                  "eine lokale Erweiterung (Link auf " + target.value_or("einen Ordner") + ") – dort aktualisieren");
    }
    if (package.pin.source == ManagedPackage::PinState::Source::native)
        return tr("pinned in gh (reinstall without --pin to release it)",
                  "in gh gepinnt (ohne --pin neu installieren, um es zu lösen)");
    // The command is checked rather than the identifier, because it is the command that
    // updateArguments() puts on the command line.
    return ManagerArguments::unsafeOperandReason(commandOf(package));
}

std::optional<std::string> GhExtensionAdapter::uninstallBlockReason(const ManagedPackage& package) const {
    // Neither a link nor a pin stands in the way of removal; only the form of the command does.
    return ManagerArguments::unsafeOperandReason(commandOf(package));
}

UsageHints GhExtensionAdapter::usageHints(const ManagedPackage& package, const fs::path&) const {
    UsageHints hints;
    auto path = package.metadataEntry("path");
    auto command = package.metadataEntry("command");
    // packages() removes "path" for a link that leads out of gh's folder. Such an extension ends
    // here without hints, so its folder is not offered for measuring.
    if (!path || !command) return hints;
    // The program carries the same name as its folder: "gh-dash/gh-dash".
    hints.executables = {fs::path(*path) / ("gh-" + *command)};
    hints.commands = {"gh " + *command};
    hints.sizePaths = {fs::path(*path)};
    hints.installMarker = fs::path(*path);
    return hints;
}

std::vector<DetailSection> GhExtensionAdapter::nativeDetails(const ManagedPackage& package,
                                                             const ManagerContext&) const {
    DetailSection section;
    section.title = "gh extension";
    section.source = package.metadataEntry("path");
    if (auto command = package.metadataEntry("command"))
        section.fields.push_back({tr("Command", "Befehl"), "gh " + *command});
    std::string kind = metadataValue(package, "kind", "");
    // Any kind other than "binary" and "git", a missing one included, is shown as local.
    std::string kindText = kind == "binary" ? tr("binary (GitHub release)", "Programm (GitHub-Release)")
                           : kind == "git"  ? tr("script (git clone)", "Skript (git-Klon)")
                                            : tr("local (symlink)", "lokal (Link)");
    section.fields.push_back({tr("Kind", "Art"), kindText});
    if (auto tag = package.metadataEntry("tag")) section.fields.push_back({"Tag", *tag});
    if (auto commit = package.metadataEntry("commit")) section.fields.push_back({"Commit", *commit});
    if (auto pinned = package.metadataEntry("pinnedTo"))
        section.fields.push_back({tr("Pinned to", "Gepinnt auf"), *pinned});
    if (auto remote = package.metadataEntry("remote")) section.fields.push_back({"Remote", *remote});
    if (auto path = package.metadataEntry("path")) section.fields.push_back({tr("Folder", "Ordner"), *path});
    return {section};
}

std::vector<SearchResult> GhExtensionAdapter::parseSearch(std::string_view data) {
    struct Item {
        std::string fullName;
        std::optional<std::string> description, htmlURL;
        std::optional<long long> stars;
    };
    auto items = ParseSupport::decode(data, "github search", [](const json& document) {
        // A missing "items" list or a hit without "full_name" makes the whole answer invalid; the
        // other fields may be absent from a hit.
        const json& list = ParseSupport::requiredList(document, "items");
        std::vector<Item> read;
        for (const auto& item : list)
            read.push_back({ParseSupport::required<std::string>(item, "full_name"),
                            ParseSupport::optional<std::string>(item, "description"),
                            ParseSupport::optional<std::string>(item, "html_url"),
                            ParseSupport::optional<long long>(item, "stargazers_count")});
        return read;
    });
    std::vector<SearchResult> hits;
    for (const auto& item : items) {
        // The slash ties "gh-" to the start of the repository name: "owner/gh-dash" passes,
        // "gh-owner/tool" does not.
        if (!text::contains(item.fullName, "/gh-")) continue;
        auto pieces = text::split(item.fullName, "/", true);
        // Dropping the three characters of "gh-" leaves the command, so "owner/gh-dash" is listed
        // as "dash". The full name remains the identifier, as installing needs the owner.
        std::string name = pieces.empty() ? item.fullName : droppingCharacters(pieces.back(), 3);
        std::optional<std::string> note;
        if (item.stars) {
            std::string stars = std::to_string(*item.stars);
            note = tr(stars + " stars – gh runs it as “gh " + name + "”",
                      stars + " Sterne – gh startet es als „gh " + name + "“");
        }
        hits.emplace_back(ManagerKind::gh, item.fullName, name, std::nullopt, item.description, item.htmlURL,
                          std::nullopt, false, true, note);
    }
    return hits;
}

std::vector<SearchResult> GhExtensionAdapter::search(const std::string& query, int limit,
                                                     const ManagerContext& context) const {
    std::string base = ToolReleases::baseAddress(context.context, ToolReleases::gitHubEndpoint);
    // An empty base address means there is nothing to ask, so the search ends without hits and
    // without a request.
    if (base.empty()) return {};
    // Query and topic filter are encoded together as one value, so a "&" typed by the user cannot
    // start another parameter. The limit applies to GitHub's answer; parseSearch() filters
    // afterwards, so fewer hits may come back.
    std::string url = base + "/search/repositories?q=" + text::percentEncoded(query + " topic:gh-extension") +
                      "&per_page=" + std::to_string(limit);
    auto body = HTTPClient::get(url, 15, {{"Accept", "application/vnd.github+json"}}, context.stop);
    // An answer without a body counts as no hits, not as an error.
    if (!body) return {};
    return parseSearch(*body);
}

std::optional<CommandArguments> GhExtensionAdapter::switchVersionArguments(const ManagedPackage&,
                                                                           const std::string&) const {
    return std::nullopt;
}

} // namespace brindlewick
