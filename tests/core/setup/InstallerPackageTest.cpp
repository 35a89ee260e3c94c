/*
 * Follows an installer package through the steps before it may be installed: picking an asset from
 * a GitHub release document, downloading it, checking its signature, and checking it again right
 * before use. A loopback server answers the HTTP requests and a fake pkgutil answers the signature
 * checks, so the tests can set each reply and count the calls. Refusals decided by the package
 * logic are expected as SetupError with a kind, while malformed documents and some server or tool
 * failures are expected as ProcessError or HTTPError.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "LoopbackServer.hpp"
#include "TestSupport.hpp"
#include "core/process/HTTPError.hpp"
#include "core/process/ProcessError.hpp"
#include "core/process/ProcessRunner.hpp"
#include "core/setup/InstallerPackage.hpp"
#include "core/util/AtomicFile.hpp"
#include "models/BrindlewickInfo.hpp"
#include "models/util/Text.hpp"
#include "models/L10n.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using Source = InstallerPackage::Source;
using Kind = InstallerPackage::SetupError::Kind;

namespace {

// Pastes the JSON together without escaping, so tags and names must not contain quotes or
// backslashes. The second string of each pair is raw JSON placed after the URL: it is either empty
// or starts with a comma, such as `,"digest":"sha256:..."`.
std::string release(const std::string& tag, const std::vector<std::pair<std::string, std::string>>& assets) {
    std::string list;
    for (const auto& [name, extra] : assets)
        list += std::string(list.empty() ? "" : ",") + R"({"name":")" + name +
                R"(","browser_download_url":"https://github.com/x/)" + name + "\"" + extra + "}";
    // The release's own "name" differs from the tag, so a version read from the wrong key would
    // show up in the comparisons.
    return R"({"tag_name":")" + tag + R"(","name":"ignored","assets":[)" + list + "]}";
}

// pkgutil's answer for a package signed with a Developer ID Installer certificate and notarized.
const std::string trustedOutput = "Package \"Homebrew-4.4.0.pkg\":\n"
                                  "   Status: signed by a developer certificate issued by Apple for distribution\n"
                                  "   Notarization: trusted by the Apple notary service\n"
                                  "   Signed with a trusted timestamp on: 2024-10-01 10:00:00 +0000\n"
                                  "   Certificate Chain:\n"
                                  "    1. Developer ID Installer: Mike McQuaid (6248TWFRH6)\n"
                                  "       Expires: 2027-02-01 22:12:15 +0000\n"
                                  "    2. Developer ID Certification Authority\n"
                                  "    3. Apple Root CA\n";

// The member order matters: the context is built from the temporary directory, so dir has to be
// declared, and thus constructed, before test.
struct InstallerPackageTest : ::testing::Test {
    TempDir dir;
    TestContext test{dir};
    LoopbackServer server;

    void SetUp() override {
        L10n::setOverride(AppLanguage::en);
        test.context.endpoints["github"] = server.base() + "/";
    }
    // Runs after a failed assertion too, so a test that switched to German does not pass that
    // language on to the next one.
    void TearDown() override { L10n::setOverride(std::nullopt); }

    // An empty result means the action finished without throwing, and it compares unequal to every
    // Kind. Exceptions of other types are not caught here, so they fail the test instead of being
    // mistaken for a refusal.
    template <class F> std::optional<Kind> setupErrorOf(F&& action) {
        try {
            action();
        } catch (const InstallerPackage::SetupError& error) {
            return error.kind();
        }
        return std::nullopt;
    }
};

} // namespace

TEST_F(InstallerPackageTest, PicksTheFirstMatchingPackageOfTheRelease) {
    struct Case {
        std::string name;
        std::string document;
        Source source;
        int major;
        std::optional<std::string> asset; // nothing: noAsset
        std::string version;
    };
    const std::string sequoia = "MacPorts-2.10.5-15-Sequoia.pkg";
    // In the disk image case each asset fails for its own reason: the first is a .dmg, the second
    // carries 2.10.4 while the tag says 2.10.5. For Homebrew the order of the list decides, so
    // "Homebrew-4.4.0-arm.pkg" wins over the later "Homebrew.pkg". Only one "v" is cut from a tag,
    // so "vv2" becomes "v2". A matching name with path separators ends the search with noAsset,
    // even though a plain "Homebrew.pkg" follows it.
    const Case cases[] = {
        {"MacPorts for this macOS", release("v2.10.5", {{sequoia, ""}, {"MacPorts-2.10.5-14-Sonoma.pkg", ""}}),
         Source::macPorts, 15, sequoia, "2.10.5"},
        {"MacPorts has none for 16", release("v2.10.5", {{sequoia, ""}, {"MacPorts-2.10.5-14-Sonoma.pkg", ""}}),
         Source::macPorts, 16, std::nullopt, ""},
        {"a disk image is never taken",
         release("v2.10.5", {{"MacPorts-2.10.5-15-Sequoia.dmg", ""}, {"MacPorts-2.10.4-15-Sequoia.pkg", ""}}),
         Source::macPorts, 15, std::nullopt, ""},
        {"Homebrew: anything after the prefix",
         release("4.4.0", {{"brew-4.4.0.tar.gz", ""}, {"Homebrew-4.4.0-arm.pkg", ""}, {"Homebrew.pkg", ""}}),
         Source::homebrew, 15, "Homebrew-4.4.0-arm.pkg", "4.4.0"},
        {"one leading v only", release("vv2", {{"Homebrew.pkg", ""}}), Source::homebrew, 15, "Homebrew.pkg", "v2"},
        {"a name that would leave the download folder",
         release("4.4.0", {{"Homebrew/../../evil.pkg", ""}, {"Homebrew.pkg", ""}}), Source::homebrew, 15, std::nullopt,
         ""},
    };
    for (const auto& c : cases) {
        if (!c.asset) {
            EXPECT_EQ(setupErrorOf([&] { InstallerPackage::pickAsset(c.document, c.source, c.major); }), Kind::noAsset)
                << c.name;
            continue;
        }
        auto chosen = InstallerPackage::pickAsset(c.document, c.source, c.major);
        EXPECT_EQ(chosen.assetName, *c.asset) << c.name;
        EXPECT_EQ(chosen.version, c.version) << c.name;
        // The URL is taken from the chosen asset's own entry; the prefix is the one release()
        // writes.
        EXPECT_EQ(chosen.url, "https://github.com/x/" + *c.asset) << c.name;
    }

    try {
        InstallerPackage::pickAsset(release("v2.10.5", {}), Source::macPorts, 16);
        FAIL();
    } catch (const InstallerPackage::SetupError& error) {
        EXPECT_STREQ(error.what(), "MacPorts has no installer for macOS 16 yet.");
        // The message is looked up when what() is called, not when the error is thrown: the same
        // exception object answers in German after the switch.
        L10n::setOverride(AppLanguage::de);
        EXPECT_STREQ(error.what(), "Für macOS 16 gibt es noch keinen MacPorts-Installer.");
    }
    // A document without "tag_name" counts as unreadable output, not as a release lacking a
    // suitable asset.
    EXPECT_THROW(InstallerPackage::pickAsset(R"({"assets":[]})", Source::homebrew, 15), ProcessError);
    // A release document of another shape says which key it lacks, in both languages.
    struct Broken {
        const char* document;
        const char* english;
        const char* german;
    };
    // The override is still German here. The error hands out both texts through english() and
    // german(), so neither check depends on the current language.
    for (const Broken& c : std::vector<Broken>{
             {R"({"tag_name":"v1"})", "missing key “assets”", "Schlüssel „assets“ fehlt"},
             {R"({"tag_name":"v1","assets":{}})", "wrong type for key “assets”", "falscher Typ für Schlüssel „assets“"},
         }) {
        try {
            InstallerPackage::pickAsset(c.document, Source::homebrew, 15);
            // ADD_FAILURE lets the loop go on to the next document, where FAIL would leave the
            // whole test.
            ADD_FAILURE() << c.document;
        } catch (const ProcessError& error) {
            EXPECT_EQ(error.english(),
                      std::string("Unexpected output from `GitHub releases`: The data could not be read: ") +
                          c.english);
            EXPECT_EQ(error.german(), std::string("Unerwartete Ausgabe von `GitHub releases`: Die Daten konnten nicht "
                                                  "gelesen werden: ") +
                                          c.german);
        }
    }

    // The "sha256:" prefix is dropped and the hex digits are lowered, so 64 times "A" comes back
    // as 64 times "a".
    auto digest = InstallerPackage::pickAsset(
        release("4.4.0", {{"Homebrew.pkg", R"(,"digest":"sha256:)" + std::string(64, 'A') + "\""}}), Source::homebrew,
        15);
    EXPECT_EQ(digest.sha256, std::string(64, 'a'));
}

// Separates the failures of latest(): a 404 and a missing "github" endpoint both end as noRelease,
// while a 500 stays an HTTPError.
TEST_F(InstallerPackageTest, AsksGitHubForTheLatestRelease) {
    server.answer("/repos/Homebrew/brew/releases/latest", release("4.4.0", {{"Homebrew-4.4.0.pkg", ""}}));
    server.answer("/repos/macports/macports-base/releases/latest", "{}", 404);
    auto homebrew = InstallerPackage(test.context, Source::homebrew).latest(15);
    EXPECT_EQ(homebrew.assetName, "Homebrew-4.4.0.pkg");
    // Has to be an ASSERT, because the next line indexes the first request.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].header("Accept"), "application/vnd.github+json");

    try {
        InstallerPackage(test.context, Source::macPorts).latest(15);
        FAIL();
    } catch (const InstallerPackage::SetupError& error) {
        EXPECT_EQ(error.kind(), Kind::noRelease);
        EXPECT_STREQ(error.what(), "The newest MacPorts release could not be read from GitHub.");
    }
    // Answering the same path again replaces the earlier reply, so the request that worked above
    // now fails.
    server.answer("/repos/Homebrew/brew/releases/latest", "{}", 500);
    EXPECT_THROW(InstallerPackage(test.context, Source::homebrew).latest(15), HTTPError);
    test.context.endpoints.erase("github");
    EXPECT_EQ(setupErrorOf([&] { InstallerPackage(test.context, Source::homebrew).latest(15); }), Kind::noRelease);
}

TEST_F(InstallerPackageTest, DownloadsAfreshIntoAPrivateFolderOfEachRun) {
    const std::string content = "xar! package bytes";
    server.answer("/download/Homebrew.pkg", content);
    InstallerPackage package(test.context, Source::homebrew);
    fs::path downloads = dir / "home/Library/Caches/Brindlewick/downloads";
    // A file lying where an earlier version kept its downloads is never taken for the package.
    fs::create_directories(downloads);
    // The temporary stream is closed at the end of this statement, so the content is on disk
    // before the download starts.
    std::ofstream(downloads / "Homebrew.pkg") << "planted";
    InstallerPackage::Release fresh{"4.4.0", "Homebrew.pkg", server.base() + "/download/Homebrew.pkg", std::nullopt};
    fs::path file = package.download(fresh);
    EXPECT_EQ(file.filename(), "Homebrew.pkg");
    // There is exactly one folder between the downloads directory and the file, and each run gets
    // a new one.
    EXPECT_EQ(file.parent_path().parent_path(), downloads);
    // Only the owner may read, write or enter the folder; the mask leaves out special bits such as
    // setgid.
    EXPECT_EQ(fs::status(file.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(readFile(file), content);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].header("User-Agent"), std::string("Brindlewick/") + BrindlewickInfo::version);

    // The next run fetches again into a folder of its own.
    fs::path again = package.download(fresh);
    EXPECT_NE(again.parent_path(), file.parent_path());
    // The second request shows that the file from the first run was not reused.
    EXPECT_EQ(server.requests().size(), 2u);

    // A download that does not match the published digest is not kept.
    auto sha = InstallerPackage::fileSHA256(dir.write("probe", content));
    // The digest comes from a separate file with the same bytes, so it is independent of the
    // download. It is optional and must be present before it is used as the expected value.
    ASSERT_TRUE(sha);
    InstallerPackage::Release digested = fresh;
    digested.sha256 = sha;
    EXPECT_EQ(readFile(package.download(digested)), content);
    digested.sha256 = std::string(64, '0');
    // Counts the entries before the two failing downloads. Both the checksum mismatch and the 404
    // below must leave this number unchanged, which means a failed run leaves no folder of its own
    // behind.
    auto before = std::distance(fs::directory_iterator(downloads), fs::directory_iterator());
    EXPECT_EQ(setupErrorOf([&] { package.download(digested); }), Kind::checksumMismatch);
    EXPECT_EQ(std::distance(fs::directory_iterator(downloads), fs::directory_iterator()), before);

    InstallerPackage::Release missing{"4.4.0", "Gone.pkg", server.base() + "/download/Gone.pkg", std::nullopt};
    try {
        package.download(missing);
        FAIL();
    } catch (const HTTPError& error) {
        EXPECT_EQ(error.reason(), "HTTP 404");
        EXPECT_EQ(error.host(), "127.0.0.1");
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(downloads), fs::directory_iterator()), before);
}

TEST_F(InstallerPackageTest, TrustsOnlyTheVendorsTeamWithAnAppleNotarization) {
    FakeProgram pkgutil(dir / "fake", "pkgutil");
    test.context.tools.pkgutil = pkgutil.path();
    test.context.installerTeams["homebrew"] = "6248TWFRH6";
    // The content does not matter to the fake pkgutil, which answers the same for any file. It
    // matters only for the digest further down.
    fs::path package = dir.write("Homebrew.pkg", "x");
    auto verify = [&] { return InstallerPackage::verify(test.context, package, Source::homebrew); };

    pkgutil.otherwise({trustedOutput, "", 0});
    // The return value is the signer's name and team, taken from the "Developer ID Installer" line
    // of the certificate chain.
    EXPECT_EQ(verify(), "Mike McQuaid (6248TWFRH6)");
    EXPECT_EQ(pkgutil.calls().back(), (std::vector<std::string>{"--check-signature", package.string()}));

    struct Case {
        std::string name;
        std::string output;
        int exitCode;
        Kind kind;
        std::string message;
    };
    std::string withoutNotarization = trustedOutput;
    auto notarization = withoutNotarization.find("   Notarization");
    // Erases from the indentation up to and including the newline, hence the + 1, so the
    // neighbouring lines stay intact.
    withoutNotarization.erase(notarization, withoutNotarization.find('\n', notarization) + 1 - notarization);
    std::string withoutInstallerLine = trustedOutput;
    // 22 is the length of "Developer ID Installer". Only the certificate type changes; name, team
    // and notarization stay as they were.
    withoutInstallerLine.replace(withoutInstallerLine.find("Developer ID Installer"), 22, "Developer ID Application");
    // Swaps the 25 characters of name and team for another signer, which may be of any length, and
    // leaves the rest of the output as it is.
    auto signedBy = [&](const std::string& signer) {
        std::string output = trustedOutput;
        output.replace(output.find("Mike McQuaid (6248TWFRH6)"), 25, signer);
        return output;
    };
    // The message ends with pkgutil's own output, trimmed, so the final newline of the output is
    // not expected.
    auto notTrusted = [](const std::string& output) {
        return "Homebrew.pkg is not signed and notarized as expected – not installed.\n" + text::trimmed(output);
    };
    // Missing evidence in the output gives notTrusted, a complete output with another team gives
    // wrongTeam. The team has to equal the whole text in the parentheses: 6248TWFRH6X merely
    // starts with the expected ID, and in the last case the ID stands where the name belongs, so
    // both are refused.
    const Case cases[] = {
        {"no signature", "Package \"Homebrew.pkg\":\n   Status: no signature\n", 1, Kind::notTrusted,
         notTrusted("Package \"Homebrew.pkg\":\n   Status: no signature\n")},
        {"signed, not notarized", withoutNotarization, 0, Kind::notTrusted, notTrusted(withoutNotarization)},
        {"no Developer ID Installer line", withoutInstallerLine, 0, Kind::notTrusted, notTrusted(withoutInstallerLine)},
        {"another team", signedBy("Someone Else (ABCDE12345)"), 0, Kind::wrongTeam,
         "Homebrew.pkg is signed by Someone Else (ABCDE12345), not by Homebrew's team 6248TWFRH6 – not installed."},
        {"the team's ID inside a longer one", signedBy("Mike McQuaid (6248TWFRH6X)"), 0, Kind::wrongTeam,
         "Homebrew.pkg is signed by Mike McQuaid (6248TWFRH6X), not by Homebrew's team 6248TWFRH6 – not installed."},
        {"the team's ID as the name", signedBy("6248TWFRH6 (ABCDE12345)"), 0, Kind::wrongTeam,
         "Homebrew.pkg is signed by 6248TWFRH6 (ABCDE12345), not by Homebrew's team 6248TWFRH6 – not installed."},
    };
    for (const auto& c : cases) {
        pkgutil.otherwise({c.output, "", c.exitCode});
        try {
            verify();
            ADD_FAILURE() << c.name;
        } catch (const InstallerPackage::SetupError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.name;
            EXPECT_EQ(std::string(error.what()), c.message) << c.name;
        }
    }
    // Exit code 2 with no output is a failure of the tool and says nothing about the package,
    // unlike exit code 1 with "no signature" above.
    pkgutil.otherwise({"", "", 2});
    EXPECT_THROW(verify(), ProcessError);

    // A vendor without a known team: no package of it is accepted.
    pkgutil.otherwise({trustedOutput, "", 0});
    // pkgutil gives the good answer again, so the unknown team is the only reason left to refuse.
    try {
        InstallerPackage::verify(test.context, package, Source::macPorts);
        ADD_FAILURE();
    } catch (const InstallerPackage::SetupError& error) {
        EXPECT_EQ(std::string(error.what()), "No signing team is known for MacPorts – Homebrew.pkg is not installed.");
    }

    // Right before the installer: the file must be unchanged since the check, and pass it again.
    auto digest = InstallerPackage::fileSHA256(package);
    ASSERT_TRUE(digest);
    // The baseline for the calls made by verifyAgain: an unchanged file adds one pkgutil call.
    std::size_t checks = pkgutil.calls().size();
    EXPECT_NO_THROW(InstallerPackage::verifyAgain(test.context, package, Source::homebrew, *digest));
    EXPECT_EQ(pkgutil.calls().size(), checks + 1);
    // Appending turns "x" into "xswapped", so the digest taken above no longer fits the file.
    std::ofstream(package, std::ios::app) << "swapped";
    EXPECT_EQ(setupErrorOf([&] { InstallerPackage::verifyAgain(test.context, package, Source::homebrew, *digest); }),
              Kind::changedSinceCheck);
    // Still one call more than the baseline: the digest is compared first, and a changed file is
    // refused without asking pkgutil.
    EXPECT_EQ(pkgutil.calls().size(), checks + 1);
}
