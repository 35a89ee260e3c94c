/*
 * Tests the scan report and the parts it is made of: tool and host details, where a manager comes
 * from, and a manager's status. Values derived at construction, such as origin and display name,
 * are told apart from those computed on demand, such as updateAvailable and state, because the two
 * behave differently when a document is read back. The final test assembles a full report, writes
 * it whole and in pieces, and then damages copies of its JSON one field at a time to see the
 * decoder refuse them. Tests that depend on the language set it through a scoped override.
 */
#include <gtest/gtest.h>

#include <sstream>

#include <filesystem>
#include <unordered_set>

#include "TestSupport.hpp"
#include "core/platform/HostFacts.hpp"
#include "models/BrindlewickInfo.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ScanReport.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;
namespace fs = std::filesystem;

namespace {

// The fixed numbers are 3 packages, 1 outdated and 120 ms, with no error text. Leaving out origin
// lets the constructor derive it from path.
ManagerStatus reportStatus(std::optional<std::string> path, std::optional<std::string> version,
                           std::optional<std::string> latest, std::optional<ManagerOrigin> origin = std::nullopt) {
    return ManagerStatus(ManagerKind::brew, true, std::move(path), std::move(version), 3, 1, 120, std::nullopt,
                         std::move(latest), origin);
}

// Sets the language for one scope, so that a test leaving early does not pass it on to the next.
// The destructor clears the override instead of restoring an earlier one, so two of these must not
// be nested: the end of the inner one would cancel the outer one too.
struct ReportLanguageOverride {
    explicit ReportLanguageOverride(AppLanguage language) { L10n::setOverride(language); }
    ~ReportLanguageOverride() { L10n::setOverride(std::nullopt); }
};

} // namespace

TEST(ToolInfo, CurrentEncodes) {
    EXPECT_EQ(BrindlewickJSON::encode(ToolInfo::current(), false),
              std::string(R"({"name":"brindlewick","version":")") + BrindlewickInfo::version + "\"}");
}

TEST(HostInfo, VersionTextHasThreeNumbers) {
    struct Case {
        std::string release, text;
    } cases[] = {
        {"15.0", "15.0.0"},
        {"14.6.1", "14.6.1"},
        {"6.1.0-18-amd64", "6.1.0"},
        {"5.10.102.1-microsoft", "5.10.102"},
        {"24", "24.0.0"},
        {"07.01.2", "7.1.2"},
        {"", "0.0.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(HostInfo::versionText(c.release), c.text) << c.release;
}

TEST(HostInfo, CurrentDescribesThisMachine) {
    HostInfo host = platform::currentHost();
    EXPECT_FALSE(host.hostname.empty());
    // A version already in the three-number form has to pass through unchanged, which proves that
    // currentHost delivers that form whatever the machine is.
    EXPECT_EQ(HostInfo::versionText(host.osVersion), host.osVersion);
#if defined(__x86_64__)
    EXPECT_EQ(host.architecture, "x86_64");
#endif
    json j = host;
    EXPECT_EQ(j.size(), 3u);
    // decode takes a parsed tree as well as text.
    EXPECT_EQ(BrindlewickJSON::decode<HostInfo>(j).osVersion, host.osVersion);
}

TEST(ManagerOrigin, ClassifiesResolvedPaths) {
    struct Case {
        std::string path;
        ManagerOrigin origin;
    } cases[] = {
        {"/usr/local/Cellar/wget/1.24.5/bin/wget", ManagerOrigin::homebrew},
        {"/opt/homebrew/Cellar/node/22.1.0/bin/npm", ManagerOrigin::homebrew},
        {"/usr/bin/git", ManagerOrigin::macOS},
        {"/bin/zsh", ManagerOrigin::macOS},
        {"/usr/sbin/softwareupdate", ManagerOrigin::macOS},
        {"/sbin/mount", ManagerOrigin::macOS},
        {"/Library/Developer/CommandLineTools/usr/bin/python3", ManagerOrigin::macOS},
        {"/Applications/Xcode.app/Contents/Developer/usr/bin/git", ManagerOrigin::macOS},
        {"/opt/local/bin/port", ManagerOrigin::own},
        {"/usr/binaries/x", ManagerOrigin::own},
        {"/usr/local/cellar/x", ManagerOrigin::own},
        {"/System/Library/Frameworks/Ruby.framework/Versions/2.6/usr/bin/gem", ManagerOrigin::own},
    };
    // A Cellar directory in the path means Homebrew under either prefix. The system directories
    // count only at the start of the path and as whole names: "/usr/binaries/x" is not under
    // /usr/bin, and the gem path merely contains usr/bin further in. Case matters too, so the
    // lower-case "cellar" falls through to own.
    for (const auto& c : cases) EXPECT_EQ(ManagerOrigins::ofResolvedPath(c.path), c.origin) << c.path;
    EXPECT_EQ(ManagerOrigins::fromRawValue("macOS"), ManagerOrigin::macOS);
    // Raw values are matched with their exact case, and an unknown one gives no value instead of a
    // default.
    EXPECT_EQ(ManagerOrigins::fromRawValue("macos"), std::nullopt);
}

// The links live in a temporary directory whose own path fits neither group, so a result other
// than own can come only from following the link to its target.
TEST(ManagerOrigin, ResolvesLinksFirst) {
    brindlewick::testing::TempDir dir;
    fs::path target = dir.write("Cellar/wget/1.24.5/bin/wget", "#!/bin/sh\n");
    fs::create_directories(dir / "bin");
    fs::create_symlink(target, dir / "bin/wget");
    // /bin/sh may itself be a link, for example to a shell in /usr/bin, but both directories count
    // as macOS.
    fs::create_symlink("/bin/sh", dir / "bin/sh");
    // The target text contains Cellar but does not exist. If the raw link target were used, the
    // result would be homebrew.
    fs::create_symlink(dir / "Cellar/gone", dir / "bin/dangling");
    EXPECT_EQ(ManagerOrigins::of(dir / "bin/wget"), ManagerOrigin::homebrew);
    EXPECT_EQ(ManagerOrigins::of(dir / "bin/sh"), ManagerOrigin::macOS);
    // A link that cannot be resolved is judged by its own text.
    EXPECT_EQ(ManagerOrigins::of(dir / "bin/dangling"), ManagerOrigin::own);
    // The file need not exist; a path that cannot be resolved is still sorted by its prefix.
    EXPECT_EQ(ManagerOrigins::of("/usr/bin/no-such-program-here"), ManagerOrigin::macOS);
}

TEST(ManagerStatus, OriginFromPathOnlyWhenNotGiven) {
    EXPECT_EQ(reportStatus("/usr/sbin/softwareupdate", "1", std::nullopt).origin, ManagerOrigin::macOS);
    // The path alone would say macOS, so this shows that an origin passed in wins over the derived
    // one.
    EXPECT_EQ(reportStatus("/usr/sbin/softwareupdate", "1", std::nullopt, ManagerOrigin::own).origin,
              ManagerOrigin::own);
    auto noPath = reportStatus(std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(noPath.origin, std::nullopt);
    EXPECT_TRUE(json(noPath)["origin"].is_null());
}

TEST(ManagerStatus, UpdateAvailable) {
    struct Case {
        std::optional<std::string> version, latest;
        bool available;
    } cases[] = {
        {"4.2.1", "4.3.0", true},       {"4.2.1", std::nullopt, false}, {"4.2.1", "4.2.1", false},
        {std::nullopt, "4.3.0", false}, {"4.3.0", "4.2.1", false},      {"1.0.0-beta", "1.0.0", true},
    };
    // Both versions must be known and the latest strictly newer: equal versions and an installed
    // version ahead of the latest give false. "1.0.0-beta" counts as older than "1.0.0", so a
    // prerelease is offered its final release. The JSON field has to agree with the method.
    for (const auto& c : cases) {
        auto s = reportStatus(std::nullopt, c.version, c.latest);
        EXPECT_EQ(s.updateAvailable(), c.available);
        EXPECT_EQ(json(s)["updateAvailable"], c.available);
    }
}

// The states have an order of precedence, and the statuses are built to collide. The unavailable
// one also carries an error text yet stays "missing", and the stopped one is copied from the
// failed one, so notRunning has to win over the error it still holds.
TEST(ManagerStatus, StateIsWhatTheStatusColumnShows) {
    auto missing = reportStatus(std::nullopt, std::nullopt, std::nullopt);
    missing.available = false;
    missing.error = "ignored";
    auto ok = reportStatus("/usr/local/bin/docker", "27.3.1", std::nullopt);
    auto failed = ok;
    failed.error = "exit 1";
    auto stopped = failed;
    stopped.notRunning = true;
    for (const auto& [status, state] : {std::pair{missing, "missing"}, std::pair{ok, "ok"}, std::pair{failed, "error"},
                                        std::pair{stopped, "notRunning"}})
        EXPECT_EQ(json(status)["state"], state) << json(status);
}

// The display name is looked up once, in the constructor, and then stored. A status created under
// German therefore keeps its German name after the language changes.
TEST(ManagerStatus, DisplayNameKeepsLanguageOfCreation) {
    // The optional lets the status outlive the inner scope, which has to end before the English
    // override starts, because its destructor clears the language.
    std::optional<ManagerStatus> german;
    {
        ReportLanguageOverride de(AppLanguage::de);
        german = ManagerStatus(ManagerKind::vscode, false, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                               std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    }
    ReportLanguageOverride en(AppLanguage::en);
    EXPECT_EQ(json(*german)["displayName"], "Editor-Erweiterungen");
}

TEST(ManagerStatus, JSONRoundTripAndReading) {
    ReportLanguageOverride en(AppLanguage::en);
    // No origin is passed, so "homebrew" in the expected text comes from Cellar in the path. The
    // error text yields state "error", and 10.8.1 being newer than 10.2.0 yields updateAvailable.
    auto s = ManagerStatus(ManagerKind::npm, true, "/opt/homebrew/Cellar/node/22.1.0/bin/npm", "10.2.0", 12, 2, 340,
                           "timed out", "10.8.1", std::nullopt);
    // The first piece needs its own raw string delimiter: "npm (global)" contains a parenthesis
    // followed by a quote, which would end a plain raw string early.
    const std::string expected =
        R"j({"available":true,"displayName":"npm (global)","durationMs":340,"error":"timed out",)j"
        R"("executablePath":"/opt/homebrew/Cellar/node/22.1.0/bin/npm","kind":"npm","latestVersion":"10.8.1",)"
        R"("origin":"homebrew","outdatedCount":2,"packageCount":12,"state":"error","updateAvailable":true,)"
        R"("version":"10.2.0"})";
    EXPECT_EQ(BrindlewickJSON::encode(s, false), expected);
    EXPECT_EQ(BrindlewickJSON::decode<ManagerStatus>(expected), s);
    // A daemon that is not running is a state of its own, and reads back as one.
    auto stopped = s;
    stopped.notRunning = true;
    EXPECT_EQ(json(stopped)["state"], "notRunning");
    EXPECT_EQ(BrindlewickJSON::decode<ManagerStatus>(BrindlewickJSON::encode(stopped, false)), stopped);

    // Only kind, displayName and available are required; origin and displayName are not recomputed.
    auto minimal = BrindlewickJSON::decode<ManagerStatus>(
        R"({"kind":"brew","displayName":"Irgendwas","available":true,"executablePath":"/usr/bin/brew","updateAvailable":true})");
    EXPECT_EQ(minimal.displayName, "Irgendwas");
    EXPECT_EQ(minimal.origin, std::nullopt);
    // The document claims true, but the value is worked out again from the versions, and both are
    // absent here.
    EXPECT_FALSE(minimal.updateAvailable());
    // A required key is missing from each of the first three texts. The other two hold an unknown
    // origin and an unknown state, which fail the document instead of being read as absent.
    for (const char* text : {R"({"displayName":"x","available":true})", R"({"kind":"brew","available":true})",
                             R"({"kind":"brew","displayName":"x"})",
                             R"({"kind":"brew","displayName":"x","available":true,"origin":"apple"})",
                             R"({"kind":"brew","displayName":"x","available":true,"state":"asleep"})"})
        EXPECT_THROW(BrindlewickJSON::decode<ManagerStatus>(std::string(text)), DecodingError) << text;
}

TEST(ManagerStatus, EqualityAndHashCoverStoredFields) {
    auto base = reportStatus("/usr/bin/git", "1.0", "1.1");
    auto other = base;
    // One millisecond more than the 120 of base is enough: the duration takes part in both
    // equality and the hash.
    other.durationMs = 121;
    EXPECT_NE(base, other);
    EXPECT_NE(std::hash<ManagerStatus>{}(base), std::hash<ManagerStatus>{}(other));
    // The second element is constructed anew from the same values, so it is dropped as a duplicate
    // by value, not by address.
    std::unordered_set<ManagerStatus> set{base, reportStatus("/usr/bin/git", "1.0", "1.1")};
    EXPECT_EQ(set.size(), 1u);
}

TEST(ScanReport, EncodesAllKeysAndDecodes) {
    ScanReport report;
    report.schemaVersion = ScanReport::currentSchemaVersion;
    report.tool = ToolInfo::current();
    report.generatedAt = *dates::parseISO8601("2026-12-16T03:00:00Z");
    report.host = HostInfo{"mac.local", "15.0.0", "x86_64"};
    report.outdatedChecked = true;
    report.durationMs = 1532;
    report.managers.push_back(reportStatus("/usr/local/Cellar/brew/bin/brew", "4.2.1", std::nullopt));
    report.packages.push_back(ManagedPackage(
        ManagerKind::brew, "wget", std::nullopt, "1.24.5", std::nullopt, false, ManagedPackage::PinState::unpinned,
        ManagedPackage::InstallReason::explicit_, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, {}));
    // This tree is taken while the report holds one package, and the damaged documents further
    // down are copies of it. Later changes to the report do not reach it.
    json j = report;
    std::vector<std::string> keys;
    for (const auto& [key, value] : j.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"durationMs", "generatedAt", "host", "managers", "outdatedChecked",
                                              "packages", "schemaVersion", "tool"}));
    EXPECT_EQ(j["generatedAt"], "2026-12-16T03:00:00Z");

    // Written package by package, the same text as the whole document.
    report.packages.push_back(report.packages.front());
    // The second package brings in a separator, and its name brings in a non-ASCII letter and a
    // line break that needs escaping.
    report.packages.back().name = "w\u00e9get\n";
    for (bool pretty : {true, false}) {
        std::ostringstream out;
        encodeTo(out, report, pretty);
        EXPECT_EQ(out.str(), BrindlewickJSON::encode(report, pretty));
    }
    // Back to the single package, so that the round trip below works on the same content as j.
    report.packages.pop_back();

    auto back = BrindlewickJSON::decode<ScanReport>(BrindlewickJSON::encode(report, true));
    EXPECT_EQ(back.managers, report.managers);
    EXPECT_EQ(back.packages, report.packages);
    EXPECT_EQ(back.host.hostname, "mac.local");
    EXPECT_EQ(back.durationMs, 1532);

    json newer = j;
    // Another schema version is read and kept, not refused.
    newer["schemaVersion"] = 2;
    EXPECT_EQ(BrindlewickJSON::decode<ScanReport>(newer).schemaVersion, 2);
    // Each key is removed from a fresh copy, so a failure points to that key alone.
    for (const char* key :
         {"schemaVersion", "tool", "generatedAt", "host", "outdatedChecked", "durationMs", "managers", "packages"}) {
        json missing = j;
        missing.erase(key);
        EXPECT_THROW(BrindlewickJSON::decode<ScanReport>(missing), DecodingError) << key;
    }
    // Whole-number fields take JSON integers only: a flag or a fraction fails the document.
    for (const json& notWhole : {json(true), json(2.7), json("3")}) {
        // A plain numeric conversion would cut 2.7 to 2 and let a damaged document pass as a valid
        // one.
        for (const char* key : {"schemaVersion", "durationMs"}) {
            json wrong = j;
            wrong[key] = notWhole;
            EXPECT_THROW(BrindlewickJSON::decode<ScanReport>(wrong), DecodingError) << key << " " << notWhole;
        }
        // These lie one level deeper, in the first manager. Its durationMs is a different field
        // from the report's own.
        for (const char* key : {"packageCount", "outdatedCount", "durationMs"}) {
            json wrong = j;
            wrong["managers"][0][key] = notWhole;
            EXPECT_THROW(BrindlewickJSON::decode<ScanReport>(wrong), DecodingError) << key << " " << notWhole;
        }
    }
    // The next three checks break a nested object, and the error has to fail the whole report
    // instead of leaving a part empty.
    json badHost = j;
    badHost["host"].erase("architecture");
    EXPECT_THROW(BrindlewickJSON::decode<ScanReport>(badHost), DecodingError);
    json badTool = j;
    badTool["tool"].erase("version");
    EXPECT_THROW(BrindlewickJSON::decode<ScanReport>(badTool), DecodingError);
    json badPackage = j;
    badPackage["packages"][0]["manager"] = "apt";
    EXPECT_THROW(BrindlewickJSON::decode<ScanReport>(badPackage), DecodingError);
}
