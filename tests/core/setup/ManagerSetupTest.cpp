/*
 * Checks how a request for package managers becomes a plan: which ones are installed, by Homebrew
 * formula or by installer package, in what order, and why the others are skipped. Plans are
 * flattened to one line of text, so a table case fixes the steps, their order and the wording of
 * the skip reasons together. Those reasons are localised, which is why the fixture pins the
 * language around each test. Two further tests cover the method lookup behind the steps and the
 * shell line offered for Homebrew, the latter against start-up files in a temporary home.
 */
#include <gtest/gtest.h>

#include "TestSupport.hpp"
#include "core/setup/ManagerSetup.hpp"
#include "models/L10n.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using K = ManagerKind;
using Method = ManagerSetup::Method;
using Source = InstallerPackage::Source;

namespace {

struct ManagerSetupTest : ::testing::Test {
    // The expected reasons are English text, so the language must not come from the machine
    // running the tests. TearDown clears the override again, also after the test that switches to
    // German halfway.
    void SetUp() override { L10n::setOverride(AppLanguage::en); }
    void TearDown() override { L10n::setOverride(std::nullopt); }
};

// Steps are written first and skips after them, so the text shows the order within each list but
// not how the two interleave in the request.
std::string setupPlanText(const ManagerSetup::Plan& plan) {
    std::string text;
    for (const auto& step : plan.steps) {
        text += ManagerKinds::rawValue(step.manager) + "=";
        // A null formula name means the step uses an installer package. The source is then
        // dereferenced unchecked, so a method must hold one or the other.
        if (const std::string* formula = step.method.formulaName())
            text += "formula " + *formula;
        else
            text += "package " + InstallerPackage::rawValue(*step.method.packageSource());
        text += "; ";
    }
    for (const auto& skipped : plan.skipped) {
        // Checked here so that it holds for the skips of every plan turned into text, not just for
        // one case.
        EXPECT_FALSE(skipped.remedy);
        text += "skip " + skipped.packageId + ": " + skipped.reason + "; ";
    }
    return text;
}

} // namespace

TEST_F(ManagerSetupTest, PlansStepsAndReasonsForEveryRequest) {
    const std::string needsTools = "needs the Command Line Tools first: xcode-select --install";
    struct Case {
        std::string name;
        std::vector<K> requested;
        std::set<K> installed;
        bool force;
        bool tools;
        std::string expected;
    };
    // Steps keep the request order except that Homebrew moves to the front: uv, port, brew gives
    // brew, uv, port. The force flag repeats an installed package (brew) but not an installed
    // formula (pipx). Without the Command Line Tools a formula is still planned when Homebrew is
    // already there, and skipped when it is not.
    const Case cases[] = {
        {"cask is brew", {K::cask}, {}, false, true, "brew=package homebrew; "},
        {"cask and brew once", {K::cask, K::brew}, {}, false, true, "brew=package homebrew; "},
        {"installed cask reads brew", {K::cask}, {K::brew}, false, true, "skip brew: already installed; "},
        {"repeats dropped", {K::pipx, K::pipx}, {K::brew}, false, true, "pipx=formula pipx; "},
        {"Homebrew pulled in first",
         {K::uv, K::port, K::brew},
         {},
         false,
         true,
         "brew=package homebrew; uv=formula uv; port=package macPorts; "},
        {"Homebrew before MacPorts",
         {K::port, K::brew},
         {},
         false,
         true,
         "brew=package homebrew; port=package macPorts; "},
        {"formula with Homebrew there", {K::pipx}, {K::brew}, false, true, "pipx=formula pipx; "},
        {"installed package forced", {K::brew}, {K::brew}, true, true, "brew=package homebrew; "},
        {"installed formula never forced", {K::pipx}, {K::brew, K::pipx}, true, true, "skip pipx: already installed; "},
        {"gem comes with macOS",
         {K::gem},
         {K::gem},
         false,
         true,
         "skip gem: comes with macOS – for a newer Ruby install the formula ruby; "},
        {"no package managers",
         {K::nix, K::pkgx, K::vscode, K::app, K::pkg, K::bin, K::sdk, K::docker},
         {},
         false,
         true,
         "skip nix: not a package manager; skip pkgx: not a package manager; skip vscode: not a package manager; "
         "skip app: not a package manager; skip pkg: not a package manager; skip bin: not a package manager; "
         "skip sdk: not a package manager; skip docker: not a package manager; "},
        {"no Command Line Tools",
         {K::port, K::uv},
         {},
         false,
         false,
         "skip port: " + needsTools +
             "; skip uv: needs Homebrew, which needs the Command Line Tools first: xcode-select --install; "},
        {"no Command Line Tools, Homebrew there",
         {K::npm, K::bun},
         {K::brew},
         false,
         false,
         "npm=formula node; bun=formula oven-sh/bun/bun; "},
        {"nothing requested", {}, {}, false, true, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(setupPlanText(ManagerSetup::plan(c.requested, c.installed, c.force, c.tools)), c.expected) << c.name;

    // Nobody asked for brew here; the step is added because uv is a formula. With brew installed
    // the same request adds none.
    EXPECT_TRUE(ManagerSetup::plan({K::uv}, {}, false, true).installsHomebrew());
    EXPECT_FALSE(ManagerSetup::plan({K::uv}, {K::brew}, false, true).installsHomebrew());

    L10n::setOverride(AppLanguage::de);
    // pipx reads as already installed although Homebrew and the tools are both absent, so that
    // check comes before the one for the tools.
    EXPECT_EQ(setupPlanText(ManagerSetup::plan({K::gem, K::docker, K::pipx, K::port}, {K::pipx}, false, false)),
              "skip gem: kommt mit macOS – für ein neueres Ruby die Formel ruby installieren; "
              "skip docker: kein Paketmanager; skip pipx: bereits installiert; "
              "skip port: braucht zuerst die Command Line Tools: xcode-select --install; ");
}

TEST_F(ManagerSetupTest, EveryInstallableManagerHasAMethod) {
    // cask is let through by name because it has a method whatever isInstallable says of it; a
    // request for it is planned as brew.
    for (K kind : ManagerKinds::allCases())
        EXPECT_EQ(ManagerSetup::method(kind).has_value(), ManagerKinds::isInstallable(kind) || kind == K::cask)
            << ManagerKinds::rawValue(kind);
    EXPECT_EQ(ManagerSetup::method(K::conda), Method::formula("micromamba"));
    EXPECT_EQ(ManagerSetup::method(K::cpan), Method::formula("cpanminus"));
    EXPECT_EQ(ManagerSetup::method(K::port), Method::package(Source::macPorts));
}

TEST_F(ManagerSetupTest, HomebrewShellLineOnlyWhereNoStartUpFileHasIt) {
    TempDir dir;
    std::string home = dir.path().string();
    const std::string line = "eval \"$(/opt/homebrew/bin/brew shellenv)\"";
    // The home is still empty, so the two results differ only by the prefix: /usr/local needs no
    // line.
    EXPECT_EQ(ManagerSetup::shellSetupLine(home, "/opt/homebrew"), line);
    EXPECT_EQ(ManagerSetup::shellSetupLine(home, "/usr/local"), std::nullopt);
    // A plain PATH entry for the prefix is enough; the shellenv call itself need not appear.
    dir.write(".zshrc", "export PATH=/opt/homebrew/bin:$PATH\n");
    EXPECT_EQ(ManagerSetup::shellSetupLine(home, "/opt/homebrew"), std::nullopt);
    // Each file is removed before the next is written, so that every result depends on one file
    // alone.
    fs::remove(dir / ".zshrc");
    // Even a commented-out mention counts as present: the file is searched as text, not
    // interpreted as shell code.
    dir.write(".profile", "# eval \"$(brew shellenv)\"\n");
    EXPECT_EQ(ManagerSetup::shellSetupLine(home, "/opt/homebrew"), std::nullopt);
    fs::remove(dir / ".profile");
    dir.write(".zshenv", "eval \"$(/opt/homebrew/bin/brew shellenv)\"\n"); // not one of the files read
    EXPECT_EQ(ManagerSetup::shellSetupLine(home, "/opt/homebrew"), line);
}
