/*
 * Finds the newest Homebrew or MacPorts installer on GitHub, downloads it and decides from its
 * signature whether it is acceptable; nothing here starts the installation. `latest` fetches the
 * release data and `pickAsset` reduces it to one `Release`, which `download` stores in a fresh
 * folder and compares with the published digest, if there is one. `download` does not look at the
 * signature, so its caller has to pass the returned path to `verify`. `verifyAgain` is for a later
 * moment: it first makes sure that the bytes are still the same, then repeats the signature check.
 */
#include "core/platform/Sha256.hpp"
#include "core/setup/InstallerPackage.hpp"

#include <array>
#include <cstdlib>
#include <fstream>
#include <memory>

#include <unistd.h> // mkdtemp: POSIX puts it in <stdlib.h>, macOS in <unistd.h>

#include <fmt/format.h>

#include "core/Context.hpp"
#include "core/registries/ParseSupport.hpp"
#include "core/macos/InstallerTools.hpp"
#include "core/registries/ToolReleases.hpp"
#include "core/process/HTTPClient.hpp"
#include "core/process/ProcessRunner.hpp"
#include "core/util/FolderCreation.hpp"
#include "core/util/TextFiles.hpp"
#include "core/util/TreeRemoval.hpp"
#include "core/util/WebAddress.hpp"
#include "models/BrindlewickInfo.hpp"
#include "models/L10n.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

InstallerPackage::SetupError InstallerPackage::SetupError::noRelease(const std::string& name) {
    return SetupError(Kind::noRelease, "The newest " + name + " release could not be read from GitHub.",
                      "Die neueste " + name + "-Version ließ sich nicht von GitHub lesen.");
}

InstallerPackage::SetupError InstallerPackage::SetupError::noAsset(const std::string& name,
                                                                   const std::string& macOSVersion) {
    return SetupError(Kind::noAsset, name + " has no installer for macOS " + macOSVersion + " yet.",
                      "Für macOS " + macOSVersion + " gibt es noch keinen " + name + "-Installer.");
}

InstallerPackage::SetupError InstallerPackage::SetupError::notTrusted(const std::string& file,
                                                                      const std::string& output) {
    return SetupError(Kind::notTrusted, file + " is not signed and notarized as expected – not installed.\n" + output,
                      file + " ist nicht wie erwartet signiert und notarisiert – nicht installiert.\n" + output);
}

InstallerPackage::SetupError InstallerPackage::SetupError::checksumMismatch(const std::string& file) {
    return SetupError(Kind::checksumMismatch, file + " does not match the checksum of the release – not installed.",
                      file + " passt nicht zur Prüfsumme der Version – nicht installiert.");
}

InstallerPackage::SetupError InstallerPackage::SetupError::wrongTeam(const std::string& file, const std::string& signer,
                                                                     const std::string& name, const std::string& team) {
    // An empty team means that the context names none for this source, which `verify` treats as a
    // refusal; the general message would leave a gap where the team belongs.
    if (team.empty())
        return SetupError(Kind::wrongTeam, "No signing team is known for " + name + " – " + file + " is not installed.",
                          "Für " + name + " ist kein signierendes Team bekannt – " + file + " wird nicht installiert.");
    return SetupError(Kind::wrongTeam,
                      file + " is signed by " + signer + ", not by " + name + "'s team " + team + " – not installed.",
                      file + " ist von " + signer + " signiert, nicht vom " + name + "-Team " + team +
                          " – nicht installiert.");
}

InstallerPackage::SetupError InstallerPackage::SetupError::changedSinceCheck(const std::string& file) {
    return SetupError(Kind::changedSinceCheck, file + " changed after it was checked – not installed.",
                      file + " hat sich nach der Prüfung geändert – nicht installiert.");
}

// These strings are also the keys under which `verify` looks up the signing team in the context's
// `installerTeams`. Changing one here without the other leaves the source without a team, and each
// of its packages is then refused.
std::string InstallerPackage::rawValue(Source source) { return source == Source::homebrew ? "homebrew" : "macPorts"; }

// The match is exact, so "macports" in lower case gives nothing.
std::optional<InstallerPackage::Source> InstallerPackage::fromRawValue(std::string_view raw) {
    if (raw == "homebrew") return Source::homebrew;
    if (raw == "macPorts") return Source::macPorts;
    return std::nullopt;
}

std::string InstallerPackage::displayName(Source source) {
    return source == Source::homebrew ? "Homebrew" : "MacPorts";
}

std::string InstallerPackage::repository(Source source) {
    return source == Source::homebrew ? "Homebrew/brew" : "macports/macports-base";
}

namespace {

// Only addresses a download may come from: http or https with a host.
bool isDownloadAddress(const std::string& url) {
    auto parts = WebAddress::parse(url);
    return parts && !parts->host.empty() && (parts->scheme == "https" || parts->scheme == "http");
}

// The SHA-256 of an asset's "digest" ("sha256:<64 hex digits>"); nothing for another algorithm or form.
std::optional<std::string> sha256Digest(const std::optional<std::string>& digest) {
    if (!digest || !text::startsWith(*digest, "sha256:")) return std::nullopt;
    // Seven is the length of "sha256:". Lower-casing lets a digest in capitals pass the check
    // below and compare equal to the file's own hash later.
    std::optional<std::string> hex = text::lowercased(std::string_view(*digest).substr(7));
    if (hex->size() != 64 || hex->find_first_not_of("0123456789abcdef") != std::string::npos) return std::nullopt;
    return hex;
}

// A file name of the download folder: the asset's name must stay a single name inside it.
bool isPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The bytes are read as unsigned so that those of a UTF-8 name, 0x80 and above, do not turn
    // negative and fall under the control character test.
    for (unsigned char c : name)
        if (c == '/' || c < 0x20 || c == 0x7f) return false;
    return true;
}

} // namespace

InstallerPackage::Release InstallerPackage::latest(int macOSMajor) const {
    std::string name = displayName(source_);
    std::string base = ToolReleases::baseAddress(context_, ToolReleases::gitHubEndpoint);
    // A missing base address and a failed request end in the same error, while whatever
    // `pickAsset` throws about the content passes through unchanged.
    if (base.empty()) throw SetupError::noRelease(name);
    auto body = HTTPClient::get(base + "/repos/" + repository(source_) + "/releases/latest", 30,
                                {{"Accept", "application/vnd.github+json"}}, context_->stopToken());
    if (!body) throw SetupError::noRelease(name);
    return pickAsset(*body, source_, macOSMajor);
}

// Works on the response text alone, without network access, so the choice of an asset depends only
// on the three arguments.
InstallerPackage::Release InstallerPackage::pickAsset(std::string_view data, Source source, int macOSMajor) {
    struct Asset {
        std::string name;
        std::string url;
        std::optional<std::string> digest;
    };
    struct Document {
        std::string tagName;
        std::vector<Asset> assets;
    };
    Document document = ParseSupport::decode(data, "GitHub releases", [](const json& root) {
        Document result;
        result.tagName = ParseSupport::required<std::string>(root, "tagName");
        for (const auto& asset : ParseSupport::requiredList(root, "assets"))
            result.assets.push_back(Asset{ParseSupport::required<std::string>(asset, "name"),
                                          ParseSupport::required<std::string>(asset, "browserDownloadUrl"),
                                          ParseSupport::optional<std::string>(asset, "digest")});
        return result;
    });

    std::string version = text::startsWith(document.tagName, "v") ? document.tagName.substr(1) : document.tagName;
    std::string major = std::to_string(macOSMajor);
    // For MacPorts the name must fit both release and system: tag "v2.10.5" on macOS 14 gives
    // "MacPorts-2.10.5-14-", and the closing dash keeps a longer number such as 140 from matching.
    // For Homebrew the system's version plays no part in the choice.
    std::string prefix = source == Source::homebrew ? "Homebrew" : "MacPorts-" + version + "-" + major + "-";
    for (const auto& asset : document.assets) {
        if (!text::startsWith(asset.name, prefix) || !text::endsWith(asset.name, ".pkg")) continue;
        // The first match decides; its name becomes a file name in the download folder and must not leave it.
        if (!isPlainFileName(asset.name) || !isDownloadAddress(asset.url))
            throw SetupError::noAsset(displayName(source), major);
        return Release{version, asset.name, asset.url, sha256Digest(asset.digest)};
    }
    throw SetupError::noAsset(displayName(source), major);
}

fs::path InstallerPackage::downloadDirectory(const Context& context) {
    return context.homeDirectory / "Library" / "Caches" / "Brindlewick" / "downloads";
}

std::optional<std::string> InstallerPackage::fileSHA256(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    Sha256 digest;
    std::array<char, 65536> buffer{};
    while (in) {
        in.read(buffer.data(), buffer.size());
        // The last read usually comes up short and sets the stream's fail state, yet its bytes
        // still count, so `gcount` decides and not the stream. A file of 100,000 bytes arrives as
        // 65,536 and then 34,464.
        if (in.gcount() > 0) digest.update(std::string_view(buffer.data(), static_cast<size_t>(in.gcount())));
    }
    // The loop ends at the end of the file and on a read error alike; only `bad` tells them apart,
    // and a hash of half a file must not be returned.
    if (in.bad()) return std::nullopt;
    return digest.hex();
}

fs::path InstallerPackage::download(const Release& release) const {
    fs::path downloads = downloadDirectory(*context_);
    createFolder(downloads, 0700);
    // A folder of this run alone: nothing another run or another program left can stand in for the package.
    std::string pattern = (downloads / "run-XXXXXX").string();
    // mkdtemp writes the final name over the X characters in `pattern` itself, which is why
    // `folder` is taken from it only afterwards.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw FileError(downloads, "no download folder could be created", "kein Download-Ordner anlegbar");
    fs::path folder = pattern;
    std::error_code error;
    // mkdtemp already creates the folder for its owner alone, so an error here is ignored.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
    fs::path target = folder / release.assetName;
    // Declared before the download starts, so that an exception from the transfer or the checksum
    // comparison removes the folder together with a partial file.
    struct Cleanup {
        fs::path folder;
        bool keep = false;
        ~Cleanup() {
            if (!keep) TreeRemoval::removeOwnFolder(folder);
        }
    } cleanup{folder};

    HTTPClient::Headers headers;
    headers.emplace("User-Agent", fmt::format("Brindlewick/{}", BrindlewickInfo::version));
    HTTPClient::download(release.url, target, 600, headers, context_->stopToken());
    // A file that cannot be read back has no hash and therefore counts as a mismatch. Without a
    // usable digest in the release this comparison is skipped.
    if (release.sha256 && fileSHA256(target) != release.sha256) throw SetupError::checksumMismatch(release.assetName);
    // Set only after the last step that can refuse the file, because the returned path points into
    // this folder and it has to outlive the call.
    cleanup.keep = true;
    return target;
}

// Both phrases must occur in the output, so a package that is signed but not notarized yields no
// signer.
std::optional<std::string> InstallerPackage::trustedSigner(const std::string& output) {
    if (!text::contains(output, "signed by a developer certificate issued by Apple for distribution") ||
        !text::contains(output, "Notarization: trusted by the Apple notary service"))
        return std::nullopt;
    for (const auto& line : text::splitLines(output)) {
        if (line.empty() || !text::contains(line, "Developer ID Installer:")) continue;
        std::size_t colon = line.find(':');
        std::vector<std::string> pieces;
        // Cutting at the first colon only keeps later colons in the signer's name. "1. Developer
        // ID Installer: Acme (AB12)" gives "Acme (AB12)" once the blanks are trimmed.
        for (const std::string& piece : {line.substr(0, colon), line.substr(colon + 1)})
            if (!piece.empty()) pieces.push_back(piece);
        if (pieces.empty()) return std::nullopt;
        return text::trimmedBlanks(pieces.back());
    }
    return std::nullopt;
}

std::optional<std::string> InstallerPackage::teamID(const std::string& signer) {
    auto close = signer.rfind(')');
    auto open = signer.rfind('(');
    // The closing bracket must be the very last character, and the search from the end skips
    // brackets within the name: "Acme (Europe) (AB12)" gives "AB12".
    if (close == std::string::npos || open == std::string::npos || open > close || close + 1 != signer.size())
        return std::nullopt;
    std::string team = signer.substr(open + 1, close - open - 1);
    if (team.empty()) return std::nullopt;
    return team;
}

std::string InstallerPackage::verify(const Context& context, const fs::path& file, Source source) {
    ProcessResult result = PackageSignature::check(context, file);
    std::string output = result.stdoutString();
    auto signer = trustedSigner(output);
    if (!signer) throw SetupError::notTrusted(file.filename().string(), text::trimmed(output));
    auto known = context.installerTeams.find(rawValue(source));
    std::string expected = known == context.installerTeams.end() ? "" : known->second;
    // A signer without a team ID gives an empty optional, which never equals the expected text, so
    // it is refused like a foreign team. The empty case is tested first because a source without a
    // known team must not pass.
    if (expected.empty() || teamID(*signer) != expected)
        throw SetupError::wrongTeam(file.filename().string(), *signer, displayName(source), expected);
    return *signer;
}

void InstallerPackage::verifyAgain(const Context& context, const fs::path& file, Source source,
                                   const std::string& sha256) {
    // `sha256` has to be the hash taken when the file was first checked. A file that has vanished
    // or cannot be read gives no hash and is reported as changed.
    if (fileSHA256(file) != sha256) throw SetupError::changedSinceCheck(file.filename().string());
    verify(context, file, source);
}

} // namespace brindlewick
