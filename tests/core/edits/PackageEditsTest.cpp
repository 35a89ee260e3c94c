// The package-edit planners and readers: what they plan, what they refuse and why, and how they read
// `port -q variants` and `brew tap-info --json` output.
#include <gtest/gtest.h>

#include "TestSupport.hpp"
#include "core/edits/PackageEdits.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "core/process/ProcessRunner.hpp"
#include "core/scanner/SystemScanner.hpp"
#include "core/versions/VersionError.hpp"
#include "models/L10n.hpp"
#include "models/ManagerKind.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {
namespace {

using Args = std::vector<std::string>;
using Reason = ManagedPackage::InstallReason;

// Only the fields the planners look at can be set. The planners read the metadata map by key, such
// as "injected", "with", "variants" or "tap", so a test describes a package's state there. The
// tests expect ids in the form manager:identifier, for example cask:firefox.
ManagedPackage package(ManagerKind manager, const std::string& identifier, Reason reason = Reason::unknown,
                       std::map<std::string, std::string> metadata = {},
                       ManagedPackage::PinState pin = ManagedPackage::PinState::unpinned) {
    return ManagedPackage(manager, identifier, std::nullopt, "1.0", std::nullopt, false, pin, reason, std::nullopt,
                          std::nullopt, std::nullopt, std::nullopt, false, std::move(metadata));
}

// Availability and path are set separately because a manager can be available and still have no
// known program path. The executable lookup treats these two cases differently.
ManagerStatus status(ManagerKind kind, std::optional<std::string> path, bool available = true) {
    return ManagerStatus(kind, available, std::move(path), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                         std::nullopt, std::nullopt, std::nullopt);
}

// Keeps the managers in the order given, which matters because the executable lookup depends on
// that order.
ScanReport reportWith(std::vector<ManagerStatus> managers, std::vector<ManagedPackage> packages = {}) {
    ScanReport report;
    report.managers = std::move(managers);
    report.packages = std::move(packages);
    return report;
}

// Titles and refusal reasons are compared as literal English text, so the language is pinned for
// each test. The override is shared by the whole process. TearDown clears it even after a failed
// ASSERT, so a test may switch language midway without affecting the next one.
struct English : ::testing::Test {
    void SetUp() override { L10n::setOverride(AppLanguage::en); }
    void TearDown() override { L10n::setOverride(std::nullopt); }
};

using PackageEditsPlanners = English;

TEST_F(PackageEditsPlanners, ExecutableIsTheFirstAvailableStatusOfTheKind) {
    auto report = reportWith({status(ManagerKind::brew, "/a/brew", false), status(ManagerKind::brew, std::nullopt),
                              status(ManagerKind::brew, "/c/brew")});
    // The unavailable first status is passed over. The second is available but has no path, and
    // the search ends there with no result: /c/brew in third place is not used as a fallback.
    EXPECT_EQ(PackageEdits::executable(ManagerKind::brew, report), std::nullopt);
    EXPECT_EQ(PackageEdits::executable(ManagerKind::brew, reportWith({status(ManagerKind::brew, "/a/brew", false),
                                                                      status(ManagerKind::brew, "/c/brew")})),
              std::filesystem::path("/c/brew"));
    // The report holds no status for this kind at all, which gives the same empty result as a
    // status without a path.
    EXPECT_EQ(PackageEdits::executable(ManagerKind::port, report), std::nullopt);
}

TEST_F(PackageEditsPlanners, ReasonPlansTabForHomebrewOnlyAndSkipsWhatIsAlreadySo) {
    // Casks use the formula program of the report.
    auto report = reportWith({status(ManagerKind::brew, "/hb/brew"), status(ManagerKind::cask, "/other/brew")});
    // One package for each outcome. wget is a dependency and gets a command, and so does firefox,
    // because an unknown reason does not count as already set. typescript is skipped because of
    // its manager and jq because it is already explicit. Commands and skips each keep the input
    // order.
    auto plan = PackageEdits::planReason({package(ManagerKind::brew, "wget", Reason::dependency),
                                          package(ManagerKind::npm, "typescript", Reason::explicit_),
                                          package(ManagerKind::cask, "firefox", Reason::unknown),
                                          package(ManagerKind::brew, "jq", Reason::explicit_)},
                                         true, report);
    ASSERT_EQ(plan.commands.size(), 2u);
    EXPECT_EQ(plan.commands[0].arguments, (Args{"tab", "--installed-on-request", "wget"}));
    EXPECT_EQ(plan.commands[0].title, "Marking wget as installed on request");
    // The command still belongs to the cask manager although it runs the formula program, so its
    // package id stays cask:firefox.
    EXPECT_EQ(plan.commands[1].manager, ManagerKind::cask);
    EXPECT_EQ(plan.commands[1].executable, "/hb/brew");
    EXPECT_EQ(plan.commands[1].packageIDs, Args{"cask:firefox"});
    ASSERT_EQ(plan.skipped.size(), 2u);
    EXPECT_EQ(plan.skipped[0].packageId, "npm:typescript");
    EXPECT_EQ(plan.skipped[0].reason, "only Homebrew records why something is installed");
    EXPECT_EQ(plan.skipped[1].reason, "already installed on request");

    // With no formula status in the report, the path of the cask status is used instead. The false
    // flag turns the request round: zlib is now the one already in the wanted state, and the
    // option gains its "no-" form.
    auto dependency = PackageEdits::planReason(
        {package(ManagerKind::cask, "firefox"), package(ManagerKind::brew, "zlib", Reason::dependency)}, false,
        reportWith({status(ManagerKind::cask, "/only/brew")}));
    ASSERT_EQ(dependency.commands.size(), 1u);
    EXPECT_EQ(dependency.commands[0].arguments, (Args{"tab", "--no-installed-on-request", "firefox"}));
    EXPECT_EQ(dependency.commands[0].executable, "/only/brew");
    EXPECT_EQ(dependency.commands[0].title, "Marking firefox as a dependency (Clean Up may remove it)");
    EXPECT_EQ(dependency.skipped[0].reason, "already a dependency");

    // Without any Homebrew program the package is skipped with the same reason an npm package
    // gets. An empty plan therefore still explains itself.
    auto missing = PackageEdits::planReason({package(ManagerKind::brew, "wget")}, true, reportWith({}));
    EXPECT_TRUE(missing.commands.empty());
    EXPECT_EQ(missing.skipped[0].reason, "only Homebrew records why something is installed");
    EXPECT_TRUE(PackageEdits::planReason({}, true, report).skipped.empty());
}

TEST_F(PackageEditsPlanners, ExtrasAreSplitAtCommaAndBlankAndComparedByKey) {
    EXPECT_EQ(
        PackageEdits::extras(package(ManagerKind::pipx, "black", Reason::explicit_, {{"injected", "rich, click"}})),
        (Args{"rich", "click"}));
    // A comma alone does not separate: the split needs a comma followed by a blank, so this value
    // stays one extra.
    EXPECT_EQ(
        PackageEdits::extras(package(ManagerKind::pipx, "black", Reason::explicit_, {{"injected", "rich,click"}})),
        (Args{"rich,click"}));
    // Pieces are trimmed and empty ones dropped. Splitting gives " a\t", " ", "b " and "", of
    // which only a and b remain.
    EXPECT_EQ(PackageEdits::extras(package(ManagerKind::uv, "ruff", Reason::explicit_, {{"with", " a\t,  , b , "}})),
              (Args{"a", "b"}));
    // Each manager has its own metadata key: pipx extras are under "injected", uv extras under
    // "with". A value under the other key is ignored.
    EXPECT_TRUE(PackageEdits::extras(package(ManagerKind::uv, "ruff", Reason::explicit_, {{"injected", "x"}})).empty());
    // The key is what makes two spellings of one package equal. It drops brackets, version
    // conditions and outer blanks, lowers the case and turns dots and underscores into hyphens.
    // Text with no name before the operator, like ">=", is kept as it is, so the key does not
    // become empty.
    const std::pair<const char*, const char*> keys[] = {{"Requests[socks]>=2.0", "requests"},
                                                        {"ruamel.yaml", "ruamel-yaml"},
                                                        {"Zope_Interface", "zope-interface"},
                                                        {">=", ">="},
                                                        {" tqdm ==4", "tqdm"}};
    for (const auto& [extra, key] : keys) EXPECT_EQ(PackageEdits::extraKey(extra), key) << extra;
}

TEST_F(PackageEditsPlanners, ExtrasPlansForPipxAndUv) {
    auto report = reportWith({status(ManagerKind::pipx, "/bin/pipx"), status(ManagerKind::uv, "/bin/uv")});
    auto pipx = package(ManagerKind::pipx, "black", Reason::explicit_, {{"injected", "click, ruamel.yaml"}});
    // Both lists are first compared by key with what is injected. "Click" is already there and
    // "absent" is not, so neither leads to a command or a skip. "ruamel_yaml" matches the recorded
    // "ruamel.yaml", and the command passes on the caller's spelling.
    auto both = PackageEdits::planExtras(pipx, {"rich", "Click"}, {"ruamel_yaml", "absent"}, report);
    ASSERT_EQ(both.commands.size(), 2u);
    EXPECT_EQ(both.commands[0].arguments, (Args{"inject", "black", "rich"}));
    EXPECT_EQ(both.commands[1].arguments, (Args{"uninject", "black", "ruamel_yaml"}));
    // Adding and removing take two pipx commands, but both carry the title of the whole change.
    // The sign before the removed name is the Unicode minus U+2212, not a hyphen, so a comparison
    // must use the same character.
    EXPECT_EQ(both.commands[0].title, "Extra packages of black: +rich \u2212ruamel_yaml");
    EXPECT_EQ(both.commands[1].title, both.commands[0].title);
    EXPECT_TRUE(both.skipped.empty());

    auto uv = package(ManagerKind::uv, "ruff", Reason::explicit_, {{"with", "rich, click"}});
    // uv gets one install command that states the complete wanted set, not the difference. From
    // rich and click, minus click and plus tqdm, it lists rich and tqdm. Leaving out rich, which
    // nobody asked to change, would lose it.
    auto reinstall = PackageEdits::planExtras(uv, {"tqdm"}, {"click"}, report);
    ASSERT_EQ(reinstall.commands.size(), 1u);
    EXPECT_EQ(reinstall.commands[0].arguments, (Args{"tool", "install", "ruff", "--with", "rich", "--with", "tqdm"}));
    EXPECT_TRUE(text::endsWith(reinstall.commands[0].title, "+tqdm \u2212click"));
    // Removing the last extras leaves a plain install without any --with. That is still a change
    // and so still gives a command.
    EXPECT_EQ(PackageEdits::planExtras(uv, {}, {"rich", "click"}, report).commands[0].arguments,
              (Args{"tool", "install", "ruff"}));

    struct Refusal {
        ManagedPackage package;
        Args add;
        std::string reason;
    };
    // Each case must give no command and exactly one skip. "Rich" has the same key as the recorded
    // rich, so nothing is left to do. A name that starts with dashes would reach pipx as an option
    // and not as a package, so it is refused and quoted in the reason.
    const Refusal refusals[] = {
        {uv, {"Rich"}, "nothing to change"},
        {package(ManagerKind::npm, "x"), {"y"}, "only pipx and uv tools have their own environment"},
        {package(ManagerKind::pipx, "black"),
         {"--index-url=http://evil"},
         "“--index-url=http://evil” is not a valid package name"},
    };
    for (const auto& refusal : refusals) {
        auto plan = PackageEdits::planExtras(refusal.package, refusal.add, {}, report);
        EXPECT_TRUE(plan.commands.empty()) << refusal.reason;
        ASSERT_EQ(plan.skipped.size(), 1u);
        EXPECT_EQ(plan.skipped[0].reason, refusal.reason);
    }
    // A supported manager whose program is not in the report gets the same reason as an
    // unsupported one.
    EXPECT_EQ(PackageEdits::planExtras(uv, {"x"}, {}, reportWith({})).skipped[0].reason,
              "only pipx and uv tools have their own environment");
}

TEST_F(PackageEditsPlanners, PortVariantsOutputIsRead) {
    // Covers the line shapes the reader must tell apart: a heading, a default variant marked [+],
    // a plain variant, an indented conflicts line, names with and without a colon, and free text.
    // The heading and the free text must not turn into variants.
    std::string output = "ffmpeg has the variants:\n"
                         "   [+]universal: Build for multiple architectures\n"
                         "x11: Enable X11 support\n"
                         "     * conflicts with quartz  cocoa\n"
                         "debug\n"
                         "nodesc:\n"
                         "something else entirely\n";
    // The second argument names the active variants. It sets the last flag of x11 and debug, while
    // the flag before it comes from the [+] mark in the output. universal is therefore a default
    // here but not active.
    auto variants = PackageEdits::parseVariants(output, {"x11", "debug"});
    ASSERT_EQ(variants.size(), 4u);
    EXPECT_EQ(variants[0], (PortVariants::Variant{"universal", "Build for multiple architectures", true, false, {}}));
    // A conflicts line belongs to the variant read just before it, and repeated blanks between its
    // names do not produce empty ones.
    EXPECT_EQ(variants[1], (PortVariants::Variant{"x11", "Enable X11 support", false, true, {"quartz", "cocoa"}}));
    // No colon means no description at all, while a colon with nothing after it gives an empty
    // one. The two results are kept apart.
    EXPECT_EQ(variants[2], (PortVariants::Variant{"debug", std::nullopt, false, true, {}}));
    EXPECT_EQ(variants[3], (PortVariants::Variant{"nodesc", "", false, false, {}}));
    // A conflicts line with no variant before it has nothing to attach to and is dropped, also
    // with a carriage return at its end. The sentence for a port without variants gives an empty
    // list, not an error.
    EXPECT_TRUE(PackageEdits::parseVariants("  * conflicts with a\r\nzlib has no variants.\n", {}).empty());
    EXPECT_EQ(PackageEdits::activeVariants(
                  package(ManagerKind::port, "x", Reason::unknown, {{"variants", "+universal+x11"}})),
              (std::set<std::string>{"universal", "x11"}));
}

TEST_F(PackageEditsPlanners, VariantRebuildNamesEveryWantedVariantWithItsPrivilege) {
    testing::TempDir dir;
    testing::TestContext test(dir);
    // The two planners differ only in their adapters. The same rebuild needs no privilege with the
    // first and root with the second, so planVariants depends on the planner it is given and asks
    // for root when that planner has no adapters.
    ActionPlanner planner(SystemScanner::defaultAdapters(test.context), ExecutableLocator::fromContext(test.context));
    ActionPlanner bare({}, ExecutableLocator::fromContext(test.context));
    auto ffmpeg = package(ManagerKind::port, "ffmpeg", Reason::explicit_, {{"variants", "+universal"}});
    auto report = reportWith({status(ManagerKind::port, "/opt/local/bin/port")}, {ffmpeg});

    // The recorded +universal comes first and is repeated although the caller did not mention it,
    // so that the rebuild keeps it. The title names just the variants that will be on, which is
    // why -debug appears in the arguments alone.
    auto plan = PackageEdits::planVariants(ffmpeg, {"+x11", "-debug"}, report, planner);
    ASSERT_EQ(plan.commands.size(), 1u);
    EXPECT_EQ(plan.commands[0].arguments,
              (Args{"upgrade", "--enforce-variants", "ffmpeg", "+universal", "+x11", "-debug"}));
    EXPECT_EQ(plan.commands[0].title, "Rebuilding ffmpeg with +universal+x11");
    EXPECT_EQ(plan.commands[0].privilege, PrivilegeRequirement::none);
    EXPECT_EQ(PackageEdits::planVariants(ffmpeg, {"+x11"}, report, bare).commands[0].privilege,
              PrivilegeRequirement::root);

    // The first three requests change nothing: no request, switching on what is on, and switching
    // off what is not on. In the others the sign is taken off before the name is checked, so "+x11
    // -a" is one request for the name "x11 -a" and not two requests.
    const std::pair<Args, const char*> refusals[] = {
        {{}, "these variants are already active"},
        {{"+universal"}, "these variants are already active"},
        {{"-debug"}, "these variants are already active"},
        {{"+x11 -a"}, "“x11 -a” is not a variant name"},
        // A refused name is shown whole, its escape sequence and zero width space written out.
        {{"+x11\x1b[8m"}, "“x11\\u{1B}[8m” is not a variant name"},
        {{"+x11\u200B"}, "“x11\\u{200B}” is not a variant name"},
    };
    for (const auto& [changes, reason] : refusals) {
        auto refused = PackageEdits::planVariants(ffmpeg, changes, report, planner);
        EXPECT_TRUE(refused.commands.empty()) << reason;
        ASSERT_EQ(refused.skipped.size(), 1u);
        EXPECT_EQ(refused.skipped[0].reason, reason);
    }
    // What the scan recorded reaches the command too, so it passes the same check.
    auto odd = package(ManagerKind::port, "ffmpeg", Reason::explicit_, {{"variants", "+--prefix=/tmp"}});
    // The request +x11 is valid by itself. The recorded value alone makes the whole plan fail, and
    // after its plus is removed the rest would look like an option to port.
    EXPECT_EQ(PackageEdits::planVariants(odd, {"+x11"}, report, planner).skipped[0].reason,
              "“--prefix=/tmp” is not a variant name");
    // A package of another manager and a report without MacPorts are both answered with this
    // reason.
    EXPECT_EQ(PackageEdits::planVariants(package(ManagerKind::brew, "wget"), {"+x"}, report, planner).skipped[0].reason,
              "only MacPorts has build variants");
    EXPECT_EQ(PackageEdits::planVariants(ffmpeg, {"+x"}, reportWith({}), planner).skipped[0].reason,
              "only MacPorts has build variants");
}

TEST_F(PackageEditsPlanners, TapsAreReadWithTheirPackagesBuiltInFirst) {
    // Packages are matched to a tap by their "tap" metadata, and only formulas and casks count.
    // The npm package c names me/tools as well and must not show up among that tap's packages.
    std::vector<ManagedPackage> packages = {
        package(ManagerKind::brew, "a", Reason::explicit_, {{"tap", "me/tools"}}),
        package(ManagerKind::cask, "b", Reason::explicit_, {{"tap", "me/tools"}}),
        package(ManagerKind::brew, "wget", Reason::explicit_, {{"tap", "homebrew/core"}}),
        package(ManagerKind::npm, "c", Reason::explicit_, {{"tap", "me/tools"}}),
    };
    // A name is enough for a tap to be read. The other keys may be missing, and a null token list
    // counts as zero.
    auto taps = PackageEdits::parseTaps(
        R"([{"name":"me/tools","official":false,"installed":true,"remote":"https://x/me/homebrew-tools",
             "formula_names":["me/tools/a","me/tools/z"],"cask_tokens":["me/tools/b"]},
            {"name":"Homebrew/Core"},
            {"name":"homebrew/core","official":true,"formula_names":["wget"],"cask_tokens":null},
            {"name":"homebrew/cask","official":true}])",
        packages);
    ASSERT_EQ(taps.size(), 4u);
    // The built-in taps come first although they stand last in the input, and each group is in
    // name order.
    EXPECT_EQ(taps[0], (HomebrewTap{"homebrew/cask", true, true, std::nullopt, 0, 0, {}}));
    EXPECT_EQ(taps[1], (HomebrewTap{"homebrew/core", true, true, std::nullopt, 1, 0, {"brew:wget"}}));
    // This entry has only a name, so its flags are false and its counts zero. wget records its tap
    // in lower case and is listed under that spelling alone.
    EXPECT_EQ(taps[2], (HomebrewTap{"Homebrew/Core", false, false, std::nullopt, 0, 0, {}}));
    // The counts 2 and 1 are what the tap offers, while the id list holds what is installed from
    // it. me/tools/z is offered but not installed, so it is counted and not listed.
    EXPECT_EQ(taps[3],
              (HomebrewTap{"me/tools", false, false, "https://x/me/homebrew-tools", 2, 1, {"brew:a", "cask:b"}}));
    // One entry without a name fails the whole reading instead of being left out, with the same
    // error type as text that is not JSON.
    EXPECT_THROW(PackageEdits::parseTaps(R"([{"official":true}])", packages), ProcessError);
    EXPECT_THROW(PackageEdits::parseTaps("not json", packages), ProcessError);

    ProcessRunner runner(std::map<std::string, std::string>{}, ProcessRunner::Duration(5));
    // Caught by hand because the message is compared too. With only npm in the report there is no
    // brew program to run, and that is reported as a VersionError, not as the ProcessError of
    // unreadable output.
    try {
        PackageEdits::taps(reportWith({status(ManagerKind::npm, "/bin/npm")}), runner);
        FAIL() << "no Homebrew";
    } catch (const VersionError& error) {
        EXPECT_STREQ(error.what(), "Homebrew is not installed.");
    }
}

TEST_F(PackageEditsPlanners, TapAndUntapPlans) {
    auto report = reportWith({status(ManagerKind::brew, "/hb/brew")});
    std::vector<HomebrewTap> existing = {{"homebrew/core", true, true, std::nullopt, 1, 0, {}},
                                         {"me/tools", false, false, std::nullopt, 2, 1, {"brew:a", "cask:b"}},
                                         {"user/repo", false, false, std::nullopt, 0, 0, {}}};

    // The optional address follows the tap name as its own argument, and the name keeps the
    // caller's capitals.
    auto added = PackageEdits::planTap("New/Tap", std::string("git@example.com:me/tap.git"), existing, report);
    ASSERT_EQ(added.commands.size(), 1u);
    EXPECT_EQ(added.commands[0].arguments, (Args{"tap", "New/Tap", "git@example.com:me/tap.git"}));
    EXPECT_EQ(added.commands[0].packageIDs, Args{"New/Tap"});
    EXPECT_EQ(added.commands[0].title, "Adding the tap New/Tap");
    // Existing taps are compared without regard to case, so User/Repo is found as user/repo.
    EXPECT_EQ(PackageEdits::planTap("User/Repo", std::nullopt, existing, report).skipped[0].reason, "already tapped");
    EXPECT_EQ(PackageEdits::planTap("user//repo", std::nullopt, existing, report).skipped[0].reason,
              "“user//repo” is not a valid tap");
    // An address that starts with dashes would be taken as an option, so it is refused even though
    // the tap name is fine.
    EXPECT_EQ(PackageEdits::planTap("a/b", std::string("--upload-pack=touch x"), existing, report).skipped[0].reason,
              "“--upload-pack=touch x” is not a valid address");
    // Without Homebrew this planner returns neither a command nor a skip, unlike the extras and
    // variants planners. A caller cannot count on finding a reason here.
    EXPECT_TRUE(PackageEdits::planTap("a/b", std::nullopt, existing, reportWith({})).commands.empty());
    EXPECT_TRUE(PackageEdits::planTap("a/b", std::nullopt, existing, reportWith({})).skipped.empty());

    // The command and title use the spelling of the existing tap, not the one the caller typed.
    auto removed = PackageEdits::planUntap("User/Repo", existing, report);
    ASSERT_EQ(removed.commands.size(), 1u);
    EXPECT_EQ(removed.commands[0].arguments, (Args{"untap", "user/repo"}));
    EXPECT_EQ(removed.commands[0].title, "Removing the tap user/repo");
    // The 2 for me/tools counts the installed packages listed after it, brew:a and cask:b, and not
    // the 2 formulas and 1 cask the tap offers. A tap is only removed once nothing installed comes
    // from it.
    const std::pair<const char*, const char*> refusals[] = {
        {"homebrew/core", "built into Homebrew – cannot be removed"},
        {"me/tools", "2 installed package(s) come from it: brew:a, cask:b"},
        {"no/such", "not tapped"},
    };
    for (const auto& [name, reason] : refusals) {
        auto plan = PackageEdits::planUntap(name, existing, report);
        EXPECT_TRUE(plan.commands.empty());
        ASSERT_EQ(plan.skipped.size(), 1u);
        EXPECT_EQ(plan.skipped[0].packageId, name);
        EXPECT_EQ(plan.skipped[0].reason, reason);
    }
    // The reason is put into words when the plan is made, so the override takes effect at once.
    // The package ids stay untranslated.
    L10n::setOverride(AppLanguage::de);
    EXPECT_EQ(PackageEdits::planUntap("me/tools", existing, report).skipped[0].reason,
              "2 installierte(s) Paket(e) stammen daraus: brew:a, cask:b");
}

} // namespace
} // namespace brindlewick
