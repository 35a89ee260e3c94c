/*
 * Checks how PipAdapter joins three pip listings (installed, outdated, not required) into
 * packages, what it keeps when one of them fails, and how it reads licences, dependents and pip's
 * standard error. The parsing functions are called directly with literal text, and the folder test
 * is passed in as a function so no real folder is needed. Scans run against a FakeManager with
 * answers registered beforehand. A failed installed listing fails the scan, while a failed
 * outdated query still leaves the packages.
 */
#include "core/adapters/managers/PipAdapter.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "../FakeManager.hpp"
#include "core/adapters/PartialScan.hpp"
#include "ProgramSupport.hpp"
#include "core/process/ProcessError.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;

namespace {

// For tests in which privileges play no part: a location that can be written to never makes a
// package require them.
auto alwaysWritable = [](const std::filesystem::path&) { return true; };

// The metadata is open to the caller because the block reasons depend on it, above all on the
// `installer` entry.
ManagedPackage pipPackage(const std::string& id, std::map<std::string, std::string> metadata = {}) {
    return ManagedPackage(ManagerKind::pip, id, std::nullopt, "1.0", std::nullopt, false,
                          ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::unknown, std::nullopt,
                          std::nullopt, std::nullopt, std::nullopt, false, std::move(metadata));
}

} // namespace

TEST(PipAdapterTest, JoinsTheThreeListingsOnNormalisedNames) {
    // The spellings differ between the listings on purpose. Names are compared without regard to
    // case and with `-`, `_` and `.` taken as equal, so foo-bar meets both `Foo_Bar` and
    // `foo.bar`, and Requests meets `REQUESTS`.
    const std::string list = R"([
      {"name": "foo-bar", "version": "1.0", "location": "/site", "installer": "pip"},
      {"name": "Requests", "version": "2.31.0", "location": "/site"},
      {"name": "zope.interface", "version": "6.0", "location": "/other", "installer": "brew",
       "editable_project_location": "/src/zope"},
      {"name": "nowhere", "version": "0.1"}
    ])";
    const std::string outdated = R"([
      {"name": "Foo_Bar", "version": "1.0", "latest_version": "1.2"},
      {"name": "foo.bar", "version": "1.0", "latest_version": "9.9"},
      {"name": "requests", "version": "2.31.0"}
    ])";
    const std::string notRequired = R"([{"name": "REQUESTS", "version": "2.31.0"}])";
    std::vector<std::filesystem::path> tested;
    // Stands in for the test of whether a folder can be written to and records each path it is
    // asked about. Only /other is refused, so zope.interface alone ends up requiring privileges.
    auto packages = PipAdapter::parse(list, outdated, notRequired, [&](const std::filesystem::path& path) {
        tested.push_back(path);
        return path != "/other";
    });

    ASSERT_EQ(packages.size(), 4u); // in the order of the main listing
    EXPECT_EQ(packages[0].id(), "pip:foo-bar");
    EXPECT_EQ(packages[0].latestVersion, "1.2"); // the first of two entries with one normalised name wins
    EXPECT_TRUE(packages[0].isOutdated);
    // The reason comes from the not-required listing: foo-bar is absent from it, so something
    // needs it and it counts as a dependency, while Requests is listed there and counts as
    // explicit.
    EXPECT_EQ(packages[0].installReason, ManagedPackage::InstallReason::dependency);
    EXPECT_EQ(packages[0].metadata, (std::map<std::string, std::string>{{"location", "/site"}, {"installer", "pip"}}));
    // Normalising serves the comparison only; the package keeps the spelling of the main listing.
    EXPECT_EQ(packages[1].identifier(), "Requests");
    EXPECT_EQ(packages[1].latestVersion, "2.31.0"); // listed without latest_version
    EXPECT_FALSE(packages[1].isOutdated);
    EXPECT_EQ(packages[1].installReason, ManagedPackage::InstallReason::explicit_);
    EXPECT_FALSE(packages[1].requiresPrivileges);
    EXPECT_TRUE(packages[2].requiresPrivileges);
    EXPECT_EQ(packages[2].metadata.at("editable"), "/src/zope");
    EXPECT_EQ(packages[2].metadata.at("installer"), "brew");
    // Not in the outdated listing although one was given, so the installed 0.1 is also the newest
    // version.
    EXPECT_EQ(packages[3].latestVersion, "0.1");
    // Without a location there is no folder to test, and the package is taken to need no
    // privileges.
    EXPECT_FALSE(packages[3].requiresPrivileges);
    EXPECT_TRUE(packages[3].metadata.empty());
    EXPECT_EQ(tested, (std::vector<std::filesystem::path>{"/site", "/other"})); // once per location
}

TEST(PipAdapterTest, WithoutOptionalListingsNothingIsKnown) {
    auto packages = PipAdapter::parse(R"([{"name": "a", "version": "1"}])", std::nullopt, std::nullopt, alwaysWritable);
    ASSERT_EQ(packages.size(), 1u);
    EXPECT_EQ(packages[0].latestVersion, std::nullopt);
    EXPECT_FALSE(packages[0].isOutdated);
    // Without the not-required listing the reason stays unknown; treating it as an empty list
    // would turn every package into a dependency.
    EXPECT_EQ(packages[0].installReason, ManagedPackage::InstallReason::unknown);
}

TEST(PipAdapterTest, RejectsListingsOfAnotherShape) {
    struct Case {
        std::string list;
        std::optional<std::string> outdated;
        std::optional<std::string> notRequired;
        std::string label;
    };
    // An entry lacking its name or version makes the whole listing invalid; it is not skipped. In
    // the last two cases the main listing `[]` is valid, so the error must carry the label of the
    // optional listing that was bad.
    const std::vector<Case> cases = {
        {"{}", std::nullopt, std::nullopt, "pip3 list --format=json"},
        {R"([{"name": "a"}])", std::nullopt, std::nullopt, "pip3 list --format=json"},
        {"[]", "nope", std::nullopt, "pip3 list --outdated"},
        {"[]", std::nullopt, R"([{"version": "1"}])", "pip3 list --not-required"},
    };
    for (const auto& c : cases) {
        try {
            PipAdapter::parse(c.list, c.outdated, c.notRequired, alwaysWritable);
            ADD_FAILURE() << c.label;
        } catch (const ProcessError& error) {
            EXPECT_EQ(error.command(), c.label);
        }
    }
}

TEST(PipAdapterTest, ScanReadsLicencesFromDistInfo) {
    TempDir dir;
    FakeManager pip(dir, "pip3");
    auto site = dir / "site";
    // The folder is called foo_bar while pip lists the package as Foo.Bar, so the licence is found
    // only if folder names are compared in normalised form too.
    dir.write("site/foo_bar-1.0.dist-info/METADATA", "Name: Foo.Bar\nLicense-Expression: MIT\n");
    pip.program
        .on("list --verbose --format=json",
            {R"([{"name": "Foo.Bar", "version": "1.0", "location": ")" + site.string() + R"("}])"})
        .on("list --not-required --format=json", {"[]"})
        .on("list --outdated --format=json", {R"([{"name": "foo-bar", "version": "1.0", "latest_version": "2.0"}])"});

    auto packages = PipAdapter().scan(pip.context);
    ASSERT_EQ(packages.size(), 1u);
    EXPECT_EQ(packages[0].license(), "MIT");
    EXPECT_EQ(packages[0].latestVersion, "2.0");
    EXPECT_EQ(packages[0].installReason, ManagedPackage::InstallReason::dependency);

    pip.context.options.checkOutdated = false;
    // The fake keeps the calls of both scans, so the count taken here separates the second scan
    // from the first. Two new calls are expected, and neither may be the outdated listing.
    size_t before = pip.program.calls().size();
    PipAdapter().scan(pip.context);
    auto calls = pip.program.calls();
    ASSERT_EQ(calls.size() - before, 2u);
    for (size_t i = before; i < calls.size(); ++i)
        EXPECT_NE(calls[i], (std::vector<std::string>{"list", "--outdated", "--format=json"}));
}

TEST(PipAdapterTest, FailingOutdatedListingKeepsTheListedPackages) {
    TempDir dir;
    FakeManager pip(dir, "pip3");
    pip.program.on("list --verbose --format=json", {R"([{"name":"six","version":"1.16.0"}])"})
        .on("list --not-required --format=json", {"[]"})
        .on("list --outdated --format=json", {"", "network down", 1});
    // The failure arrives as an exception that carries the packages, so a caller has to catch
    // PartialScanError to get at them. Its message must include what pip wrote to standard error.
    try {
        PipAdapter().scan(pip.context);
        FAIL() << "the scan did not report the failed query";
    } catch (const PartialScanError& partial) {
        ASSERT_EQ(partial.packages().size(), 1u);
        EXPECT_EQ(partial.packages()[0].id(), "pip:six");
        EXPECT_NE(std::string(partial.what()).find("network down"), std::string::npos) << partial.what();
    }
    // A listing that fails still fails the whole scan.
    FakeManager broken(dir, "broken");
    // The outdated query fails here as well, but the error of the main listing takes precedence:
    // there are no packages to hand over.
    broken.program.on("list --verbose --format=json", {"", "broken", 1})
        .on("list --not-required --format=json", {"[]"})
        .on("list --outdated --format=json", {"", "network down", 1});
    EXPECT_THROW(PipAdapter().scan(broken.context), ProcessError);
}

// pip's standard error beside an outdated listing of `[]` and exit code 0. With the index out of reach pip 23.2
// tries each request five times more (the retry lines are copied from its run here, PyPI unreachable), then
// gives up without a word; an index page it could not fetch is its link collector's "Could not fetch URL <url>:
// <reason> - skipping" (here a certificate it cannot check). A retry that the next try answered is the first
// warning alone.
TEST(PipAdapterTest, StandardErrorSaysWhetherTheIndexWasReached) {
    // The `%` marks where retried puts the number of tries left, so one text serves for the whole
    // countdown from 4 to 0.
    const std::string retry =
        "WARNING: Retrying (Retry(total=%, connect=None, read=None, redirect=None, status=None)) after connection "
        "broken by 'NewConnectionError('<pip._vendor.urllib3.connection.HTTPSConnection object at 0x7f6632cf1310>: "
        "Failed to establish a new connection: [Errno -2] Name or service not known')': /simple/pip/";
    auto retried = [&](int left) {
        std::string line = retry;
        line.replace(line.find('%'), 1, std::to_string(left));
        return line;
    };
    const std::string certificate =
        "Could not fetch URL https://pypi.org/simple/pip/: There was a problem confirming the ssl certificate: "
        "HTTPSConnectionPool(host='pypi.org', port=443): Max retries exceeded with url: /simple/pip/ (Caused by "
        "SSLError(SSLCertVerificationError(1, '[SSL: CERTIFICATE_VERIFY_FAILED] certificate verify failed: unable "
        "to get local issuer certificate (_ssl.c:1006)'))) - skipping";
    struct Case {
        std::string standardError;
        std::optional<std::string> unreachable;
    };
    // Only a countdown that reaches `total=0` means pip gave up, and that last line is the one
    // returned. A lone `total=4` was answered by the next try and gives nothing. A page that could
    // not be fetched counts at once, without a countdown, and the notice about a new pip release
    // is no failure.
    const Case cases[] = {
        {"", std::nullopt},
        {retried(4) + "\n", std::nullopt},
        {retried(4) + "\n" + retried(3) + "\n" + retried(2) + "\n" + retried(1) + "\n" + retried(0) + "\n", retried(0)},
        {certificate + "\n", certificate},
        {"[notice] A new release of pip is available: 23.2.1 -> 24.3.1\n", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PipAdapter::indexUnreachable(c.standardError), c.unreachable) << c.standardError;

    // The scan keeps the packages, not checked, with pip's line.
    TempDir dir;
    FakeManager pip(dir, "pip3");
    pip.program.on("list --verbose --format=json", {R"([{"name":"six","version":"1.16.0"}])"})
        .on("list --not-required --format=json", {"[]"})
        .on("list --outdated --format=json", {"[]\n", retried(1) + "\n" + retried(0) + "\n", 0});
    auto [packages, warning] = brindlewick::testing::scanOutcome(PipAdapter(), pip.context);
    ASSERT_EQ(packages.size(), 1u);
    // Had the empty list been believed, six would be shown as checked and current.
    EXPECT_FALSE(packages[0].outdatedChecked);
    EXPECT_TRUE(text::startsWith(warning, "pip3 list --outdated: WARNING: Retrying (Retry(total=0,")) << warning;
}

TEST(PipAdapterTest, ParsesRequiredBy) {
    // The first `Required-by:` line counts and later ones are ignored. Blanks and tabs around the
    // names are trimmed, the empty piece after a trailing comma is dropped, and a missing or empty
    // line gives no dependents.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"Name: six\nRequires: \nRequired-by: a, b,\n", {"a", "b"}},
        {"Name: six\nRequired-by:\n", {}},
        {"Required-by:  one ,\t two \nRequired-by: ignored\n", {"one", "two"}},
        {"Name: six\n", {}},
    };
    for (const auto& [output, expected] : cases) EXPECT_EQ(PipAdapter::parseRequiredBy(output), expected) << output;
}

TEST(PipAdapterTest, DependentsRunShow) {
    TempDir dir;
    FakeManager pip(dir, "pip3");
    pip.program.on("show -- six", {"Name: six\nRequired-by: python-dateutil\n"});
    EXPECT_EQ(PipAdapter().dependents(pipPackage("six"), pip.context), std::vector<std::string>{"python-dateutil"});
    // A name starting with a dash is refused before pip is started, although `--` would already
    // stop it from being read as an option. The loop below confirms that it reached no call.
    EXPECT_THROW(PipAdapter().dependents(pipPackage("-rfile"), pip.context), LocalizedError);
    for (const auto& call : pip.program.calls()) EXPECT_EQ(std::count(call.begin(), call.end(), "-rfile"), 0);
}

TEST(PipAdapterTest, ActionArgumentsAndBlockReasons) {
    PipAdapter pip;
    using Lists = std::vector<std::vector<std::string>>;
    using List = std::vector<std::string>;
    EXPECT_EQ(pip.updateArguments({pipPackage("a"), pipPackage("b")}),
              (Lists{{"install", "--upgrade", "--", "a", "b"}}));
    EXPECT_EQ(pip.uninstallArguments(pipPackage("a"), true), (List{"uninstall", "--yes", "--", "a"}));
    // An exact version is pinned with `==`; with the last argument false the 2.0 is dropped and
    // pip chooses the version.
    EXPECT_EQ(installArgumentsOf(pip, "a", "2.0", true), (List{"install", "--", "a==2.0"}));
    EXPECT_EQ(installArgumentsOf(pip, "a", "2.0", false), (List{"install", "--", "a"}));
    EXPECT_EQ(pip.cleanupArguments(false), (Lists{{"cache", "purge"}}));
    // With true the cache is only reported on, not emptied.
    EXPECT_EQ(pip.cleanupArguments(true), (Lists{{"cache", "info"}}));

    // The text is looked up when the reason is asked for, so the same package gives German first
    // and English after the switch.
    L10n::setOverride(AppLanguage::de);
    auto brew = pipPackage("a", {{"installer", "brew"}});
    EXPECT_EQ(pip.updateBlockReason(brew), "von Homebrew installiert – mit brew aktualisieren oder entfernen");
    L10n::setOverride(AppLanguage::en);
    EXPECT_EQ(pip.uninstallBlockReason(brew), "installed by Homebrew – update or remove it with brew");
    // The entry alone does not block anything; its value has to be `brew`.
    EXPECT_EQ(pip.updateBlockReason(pipPackage("a", {{"installer", "pip"}})), std::nullopt);
    // The escape character must be shown as visible text in the message, since passing it on raw
    // would let a package name control a terminal that prints it.
    EXPECT_EQ(pip.uninstallBlockReason(pipPackage("a\x1b[2J")), "“a\\u{1B}[2J” is not a valid package name");
}
