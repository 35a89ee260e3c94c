/*
 * Checks how NpmAdapter joins the JSON of `npm ls` and `npm outdated` into packages, adds paths
 * and licences from the global root folder, and builds its action arguments. Parsing is tested on
 * literal JSON, scanning through a FakeManager whose answers, exit codes included, must be
 * registered before scan is called. Much of it concerns telling harmless failures from real ones,
 * since npm exits non-zero in cases where its output is still good.
 */
#include "core/adapters/managers/NpmAdapter.hpp"

#include <gtest/gtest.h>

#include "../FakeManager.hpp"
#include "ProgramSupport.hpp"
#include "core/process/ProcessError.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;

namespace {

// Shared by the parsing and scan tests. Its entries differ on purpose: a registry address, no
// address at all, a `file:` address that marks a linked folder, and an entry without a version
// that must not become a package.
const char* listJSON = R"({
  "name": "lib",
  "dependencies": {
    "typescript": {"version": "5.4.0", "resolved": "https://registry.example/typescript-5.4.0.tgz"},
    "@scope/tool": {"version": "1.0.0"},
    "mytool": {"version": "0.1.0", "resolved": "file:../../work/mytool"},
    "broken": {"missing": true}
  }
})";

// The result refers into the given vector, so that vector must outlive it. A missing package
// throws, which ends the test with the name instead of reading a wrong element.
const ManagedPackage& find(const std::vector<ManagedPackage>& packages, const std::string& identifier) {
    for (const auto& package : packages)
        if (package.identifier() == identifier) return package;
    throw std::runtime_error("no package " + identifier);
}

} // namespace

TEST(NpmAdapterTest, ParsesListWithoutOutdatedCheck) {
    auto packages = NpmAdapter::parse(listJSON, std::nullopt, true);
    ASSERT_EQ(packages.size(), 3u); // the entry without a version is skipped
    const auto& typescript = find(packages, "typescript");
    EXPECT_EQ(typescript.id(), "npm:typescript");
    EXPECT_EQ(typescript.name, "typescript");
    EXPECT_EQ(typescript.installedVersion, "5.4.0");
    EXPECT_EQ(typescript.latestVersion, std::nullopt);
    EXPECT_FALSE(typescript.isOutdated);
    EXPECT_EQ(typescript.installReason, ManagedPackage::InstallReason::explicit_);
    EXPECT_EQ(typescript.pin, ManagedPackage::PinState::unpinned);
    EXPECT_TRUE(typescript.metadata.empty()); // a registry address is no link
    EXPECT_EQ(find(packages, "mytool").metadata,
              (std::map<std::string, std::string>{{"linked", "file:../../work/mytool"}}));
    EXPECT_FALSE(find(packages, "@scope/tool").requiresPrivileges);
    // The third argument of parse decides the privilege flag the opposite way round: true gives
    // packages that need no privileges, false gives packages that do.
    EXPECT_TRUE(NpmAdapter::parse(listJSON, std::nullopt, false).front().requiresPrivileges);
}

TEST(NpmAdapterTest, JoinsOutdatedTable) {
    struct Case {
        const char* label;
        std::string outdated;
        std::optional<std::string> latest;
        bool isOutdated;
    };
    // Once a table was asked for, a package has a newest version even if the table does not name
    // one: a missing entry, an entry without `latest` and blank output fall back to the installed
    // 5.4.0. Only a `latest` that differs, here 5.5.2, makes it outdated.
    const std::vector<Case> cases = {
        {"newer version", R"({"typescript": {"current": "5.4.0", "wanted": "5.4.0", "latest": "5.5.2"}})", "5.5.2",
         true},
        {"latest equals installed", R"({"typescript": {"latest": "5.4.0"}})", "5.4.0", false},
        {"no latest", R"({"typescript": {"current": "5.4.0"}})", "5.4.0", false},
        {"not listed", R"({"other": {"latest": "9.0.0"}})", "5.4.0", false},
        {"empty output", "", "5.4.0", false},
        {"blank output", " \n\t\r\n", "5.4.0", false},
    };
    for (const auto& c : cases) {
        // parse returns a temporary that dies at the end of this statement. Plain `auto` copies
        // the package out in time; a reference here would dangle.
        auto typescript = find(NpmAdapter::parse(listJSON, c.outdated, true), "typescript");
        EXPECT_EQ(typescript.latestVersion, c.latest) << c.label;
        EXPECT_EQ(typescript.isOutdated, c.isOutdated) << c.label;
    }
}

TEST(NpmAdapterTest, RejectsOutputOfAnotherShape) {
    L10n::setOverride(AppLanguage::en);
    struct Case {
        std::string list;
        std::optional<std::string> outdated;
        std::string label;
    };
    // The error must name the command whose output was bad. In the third case the listing `{}` is
    // acceptable, so the blame falls on the outdated run.
    for (const auto& c : std::vector<Case>{{"not json", std::nullopt, "npm ls --global --json"},
                                           {R"({"dependencies": []})", std::nullopt, "npm ls --global --json"},
                                           {"{}", "[oops", "npm outdated --global --json"}}) {
        try {
            NpmAdapter::parse(c.list, c.outdated, true);
            ADD_FAILURE() << c.list;
        } catch (const ProcessError& error) {
            EXPECT_EQ(error.kind(), ProcessError::Kind::invalidOutput);
            EXPECT_EQ(error.command(), c.label);
        }
    }
    // A missing `dependencies` key means nothing is installed, unlike the array above, which has
    // the wrong type and is rejected.
    EXPECT_TRUE(NpmAdapter::parse("{}", std::nullopt, true).empty());
}

TEST(NpmAdapterTest, ScanReadsRootPathsAndLicences) {
    TempDir dir;
    FakeManager npm(dir, "npm");
    auto root = dir / "lib/node_modules";
    // Both forms of the `license` field are covered, a plain string here and an object with a
    // `type` in the next file. The scoped package also lies one folder deeper, under `@scope`.
    dir.write("lib/node_modules/typescript/package.json", R"({"license": "Apache-2.0"})");
    dir.write("lib/node_modules/@scope/tool/package.json", R"({"license": {"type": "ISC"}})");
    // Both JSON runs exit with 1 and must still be used: npm does so when the tree has problems or
    // when something is outdated. The line break after the root path must be cut off, or the
    // joined paths below would not match.
    npm.program.on("root --global", {root.string() + "\n"})
        .on("ls --global --depth=0 --json", {listJSON, "npm ERR! missing: broken\n", 1})
        .on("outdated --global --json", {R"({"typescript": {"latest": "5.5.2"}})", "", 1});

    auto packages = NpmAdapter().scan(npm.context);
    ASSERT_EQ(packages.size(), 3u);
    const auto& typescript = find(packages, "typescript");
    EXPECT_EQ(typescript.metadata.at("path"), (root / "typescript").string());
    EXPECT_EQ(typescript.license(), "Apache-2.0");
    EXPECT_TRUE(typescript.isOutdated);
    const auto& scoped = find(packages, "@scope/tool");
    EXPECT_EQ(scoped.metadata.at("path"), (root / "@scope" / "tool").string());
    EXPECT_EQ(scoped.license(), "ISC");
    // No package.json was written for mytool under the root, so its licence stays unknown and the
    // scan goes on.
    EXPECT_EQ(find(packages, "mytool").license(), std::nullopt);
}

TEST(NpmAdapterTest, ScanWithoutOutdatedCheckStartsNoOutdatedRun) {
    TempDir dir;
    FakeManager npm(dir, "npm");
    npm.program.on("root --global", {(dir / "lib").string()}).on("ls --global --depth=0 --json", {listJSON});
    npm.context.options.checkOutdated = false;

    auto packages = NpmAdapter().scan(npm.context);
    EXPECT_EQ(find(packages, "typescript").latestVersion, std::nullopt);
    for (const auto& call : npm.program.calls()) EXPECT_NE(call.front(), "outdated");
    // Exactly the root and the listing runs remain, so a replacement for the dropped outdated run
    // would be noticed as well.
    EXPECT_EQ(npm.program.calls().size(), 2u);
}

TEST(NpmAdapterTest, ScanHandlesExitCode254AndFailingRoot) {
    L10n::setOverride(AppLanguage::en);
    TempDir dir;
    FakeManager missingFolder(dir, "npm-enoent");
    missingFolder.context.options.checkOutdated = false;
    // Exit code 254 with ENOENT on an lstat call is read as a global folder that does not exist
    // yet, which means no packages and not an error.
    missingFolder.program.on("root --global", {"/nowhere\n"})
        .on("ls --global --depth=0 --json", {"", "npm ERR! code ENOENT\nnpm ERR! syscall lstat\n", 254});
    EXPECT_TRUE(NpmAdapter().scan(missingFolder.context).empty());

    FakeManager otherFailure(dir, "npm-eacces");
    otherFailure.context.options.checkOutdated = false;
    // The same exit code with EACCES is a real failure, so the code alone must not decide. The
    // error has to carry the exit code and npm's standard error unchanged.
    otherFailure.program.on("root --global", {"/nowhere\n"})
        .on("ls --global --depth=0 --json", {"", "npm ERR! code EACCES\n", 254});
    try {
        NpmAdapter().scan(otherFailure.context);
        ADD_FAILURE();
    } catch (const ProcessError& error) {
        EXPECT_EQ(error.kind(), ProcessError::Kind::nonZeroExit);
        EXPECT_EQ(error.number(), 254);
        EXPECT_EQ(error.detail(), "npm ERR! code EACCES\n");
    }

    FakeManager failingRoot(dir, "npm-root");
    failingRoot.context.options.checkOutdated = false;
    // The listing is good here, but a failed root run still fails the scan as a whole.
    failingRoot.program.on("root --global", {"", "boom", 2}).on("ls --global --depth=0 --json", {listJSON});
    EXPECT_THROW(NpmAdapter().scan(failingRoot.context), ProcessError);
}

TEST(NpmAdapterTest, ActionArguments) {
    NpmAdapter npm;
    auto package = [](const std::string& id) {
        return ManagedPackage(ManagerKind::npm, id, std::nullopt, "1.0", std::nullopt, false,
                              ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::explicit_,
                              std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, {});
    };
    using Lists = std::vector<std::vector<std::string>>;
    // All names share one run, each with `@latest` appended. The `--` ends the options, so nothing
    // after it can be taken for a flag.
    EXPECT_EQ(npm.updateArguments({package("a"), package("@s/b")}),
              (Lists{{"install", "--global", "--", "a@latest", "@s/b@latest"}}));
    EXPECT_EQ(npm.uninstallArguments(package("a"), true),
              (std::vector<std::string>{"uninstall", "--global", "--", "a"}));
    EXPECT_EQ(installArgumentsOf(npm, "a", "2.0", true),
              (std::vector<std::string>{"install", "--global", "--", "a@2.0"}));
    // With the last argument false the version 2.0 is left out and the bare name is installed.
    EXPECT_EQ(installArgumentsOf(npm, "a", "2.0", false), (std::vector<std::string>{"install", "--global", "--", "a"}));
    EXPECT_EQ(npm.cleanupArguments(false), (Lists{{"cache", "verify"}}));
    EXPECT_TRUE(npm.cleanupArguments(true).empty());

    L10n::setOverride(AppLanguage::en);
    // npm may update itself but not remove itself. The match is on the exact name, so npx is not
    // blocked.
    EXPECT_EQ(npm.uninstallBlockReason(package("npm")),
              "npm itself – remove Node.js with its installer or Homebrew instead");
    EXPECT_EQ(npm.uninstallBlockReason(package("npx")), std::nullopt);
    EXPECT_EQ(npm.updateBlockReason(package("npm")), std::nullopt);
    EXPECT_EQ(npm.updateBlockReason(package("--global")), "“--global” is not a valid package name");

    auto privileged = package("a");
    privileged.requiresPrivileges = true;
    EXPECT_EQ(npm.updatePrivilege(privileged), PrivilegeRequirement::root);
    // Updating a package that requires privileges needs root, but cleanup does not, even when
    // given that same package.
    EXPECT_EQ(npm.cleanupPrivilege({privileged}), PrivilegeRequirement::none);
    EXPECT_TRUE(npm.supportsExactVersion());
}

// When one run fails, the runs not yet awaited are ended instead of being waited for: the slow listing
// never gets to leave its mark.
TEST(NpmAdapterTest, FailingRunEndsTheOthers) {
    TempDir dir;
    FakeManager npm(dir, "npm");
    // Far longer than the three seconds the listing sleeps, so a timeout cannot be what ends it.
    npm.context.options.timeout = std::chrono::seconds(120);
    auto mark = dir / "listing-finished";
    // Runs in the fake program ahead of its answers and slows down `ls` alone. The mark is created
    // after the sleep, so it exists only if the listing was left to run to that point.
    npm.program.prelude("if [ \"$1\" = ls ]; then sleep 3; : > " + brindlewick::shellQuote(mark.string()) + "; fi")
        .on("root --global", {"", "npm ERR! broken\n", 1})
        .on("ls --global --depth=0 --json", {listJSON});
    EXPECT_THROW(NpmAdapter().scan(npm.context), ProcessError);
    // Had scan waited for the listing before throwing, three seconds would have passed and the
    // mark would be there by now.
    EXPECT_FALSE(std::filesystem::exists(mark));
}
