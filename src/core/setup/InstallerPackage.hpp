#pragma once
// The vendors' own installer packages of Homebrew and MacPorts: the newest one is found in the vendor's
// latest GitHub release, downloaded into the tool's cache folder and checked with pkgutil for a Developer ID
// Installer signature of the vendor's own Apple team and Apple's notarization. Only a package that passed the
// check may be handed to the system's installer, and it is checked again right before that. Where the
// release publishes a SHA-256 digest of the package, the downloaded file must match it as well. Every run
// downloads afresh into a private folder of its own: a file left by an earlier run is never used.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "models/LocalizedError.hpp"

namespace brindlewick {

struct Context;
class ProcessRunner;

class InstallerPackage {
  public:
    enum class Source { homebrew, macPorts };

    // The package chosen from the newest release.
    struct Release {
        // The release tag without one leading "v".
        std::string version;
        // The asset's file name (never containing "/").
        std::string assetName;
        // The asset's download address.
        std::string url;
        // The asset's SHA-256 digest (64 lower-case hexadecimal digits) when the release publishes one.
        std::optional<std::string> sha256;
        bool operator==(const Release&) const = default;
    };

    class SetupError : public LocalizedError {
      public:
        enum class Kind { noRelease, noAsset, notTrusted, checksumMismatch, wrongTeam, changedSinceCheck };
        Kind kind() const { return kind_; }
        // "The newest <name> release could not be read from GitHub."
        static SetupError noRelease(const std::string& name);
        // "<name> has no installer for macOS <version> yet."
        static SetupError noAsset(const std::string& name, const std::string& macOSVersion);
        // "<file> is not signed and notarized as expected – not installed." and the pkgutil output.
        static SetupError notTrusted(const std::string& file, const std::string& output);
        // "<file> does not match the checksum of the release – not installed."
        static SetupError checksumMismatch(const std::string& file);
        // "<file> is signed by <signer>, not by <name>'s team <team> – not installed." or, without a known
        // team, "No signing team is known for <name> – <file> is not installed."
        static SetupError wrongTeam(const std::string& file, const std::string& signer, const std::string& name,
                                    const std::string& team);
        // "<file> changed after it was checked – not installed."
        static SetupError changedSinceCheck(const std::string& file);

      private:
        SetupError(Kind kind, std::string english, std::string german)
            : LocalizedError(std::move(english), std::move(german)), kind_(kind) {}
        Kind kind_;
    };

    // The context gives the GitHub API's base address (endpoint "github"), the home folder and must outlive
    // the value.
    InstallerPackage(const Context& context, Source source) : context_(&context), source_(source) {}
    Source source() const { return source_; }

    // "homebrew", "macPorts"; fromRawValue gives nothing for any other text.
    static std::string rawValue(Source source);
    static std::optional<Source> fromRawValue(std::string_view raw);
    // "Homebrew", "MacPorts".
    static std::string displayName(Source source);
    // "Homebrew/brew", "macports/macports-base".
    static std::string repository(Source source);

    // The package of the newest release for the given macOS major version. Throws SetupError::noRelease for
    // a 404 or when no address can be formed, the HTTPError of any other failed request, and what pickAsset
    // throws.
    Release latest(int macOSMajor) const;
    // Chooses the first asset ending in ".pkg" that starts with "Homebrew" (homebrew) or with
    // "MacPorts-<version>-<macOSMajor>-" (macPorts). Throws the ProcessError of an unreadable document
    // (label "GitHub releases") and SetupError::noAsset when nothing matches or the first match's address is
    // not an http(s) address.
    static Release pickAsset(std::string_view data, Source source, int macOSMajor);

    // Downloads the package into a new private folder (0700) inside downloadDirectory and returns the file
    // there, named after the asset. Nothing already on disk is reused. A download that does not match the
    // digest the release publishes is removed and fails with SetupError::checksumMismatch. Throws HTTPError
    // for a failed request ("HTTP <code>" for a status outside 200–299) and FileError for the folders.
    std::filesystem::path download(const Release& release) const;

    // Runs `pkgutil --check-signature <file>` through the platform (60 s, exit codes 0 and 1 allowed) and
    // returns the Developer ID Installer signer. Throws the run's ProcessError, SetupError::notTrusted when
    // the output does not show a Developer ID Installer signature notarized by Apple, and
    // SetupError::wrongTeam when the signer's Team ID is not exactly the one the context knows for the
    // source (or none is known).
    static std::string verify(const Context& context, const std::filesystem::path& file, Source source);
    // Right before the installer runs: the file must still have the SHA-256 it had when it was verified
    // (SetupError::changedSinceCheck otherwise) and must pass verify again.
    static void verifyAgain(const Context& context, const std::filesystem::path& file, Source source,
                            const std::string& sha256);
    // The Team ID of a signer "<name> (<team>)": the text in the last parentheses; nothing without them.
    static std::optional<std::string> teamID(const std::string& signer);
    // The signer named in pkgutil's output when the output says both "signed by a developer certificate
    // issued by Apple for distribution" and "Notarization: trusted by the Apple notary service" and has a
    // "Developer ID Installer:" line; nothing otherwise.
    static std::optional<std::string> trustedSigner(const std::string& output);

    // <home>/Library/Caches/Brindlewick/downloads.
    static std::filesystem::path downloadDirectory(const Context& context);

    // SHA-256 of a file's bytes as 64 lower-case hexadecimal digits; nothing when it cannot be read.
    static std::optional<std::string> fileSHA256(const std::filesystem::path& file);

  private:
    const Context* context_;
    Source source_;
};

} // namespace brindlewick
