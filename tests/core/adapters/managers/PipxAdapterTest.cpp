/*
 * Checks how `pipx list --json` output becomes packages and which pipx commands are planned for
 * them. The first two tests call the static parse directly, so no program runs. The scan test
 * hands the same document to a FakeManager as its answer and then reads back the calls it
 * received. The last test only compares argument lists and block reasons for packages built by
 * hand.
 */
#include "core/adapters/managers/PipxAdapter.hpp"

#include <gtest/gtest.h>

#include "../FakeManager.hpp"
#include "ProgramSupport.hpp"
#include "core/process/ProcessError.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;

namespace {

// The environment black-env holds the package black, so identifier and name can be told apart.
// zeta stands before alpha in the text, so a sorted result cannot come from copying the text
// order. The tool environment has no apps, nothing injected, and a URL as its package_or_url.
const char* pipxListJSON = R"({
  "pipx_spec_version": "0.1",
  "venvs": {
    "black-env": {"metadata": {
      "main_package": {"package": "black", "package_version": "24.1.0", "package_or_url": "black",
                       "apps": ["black", "blackd"]},
      "python_version": "Python 3.12.1",
      "injected_packages": {
        "zeta": {"package": "zeta", "package_version": "1.0"},
        "alpha": {"package": "alpha", "package_version": "2.0"}
      }
    }},
    "tool": {"metadata": {
      "main_package": {"package": "tool", "package_version": "0.3", "package_or_url": "git+https://example.org/tool.git",
                       "apps": []},
      "injected_packages": {}
    }}
  }
})";

} // namespace

TEST(PipxAdapterTest, ParsesOnePackagePerEnvironment) {
    auto packages = PipxAdapter::parse(pipxListJSON);
    ASSERT_EQ(packages.size(), 2u);
    const auto& black = packages[0].identifier() == "black-env" ? packages[0] : packages[1];
    const auto& tool = packages[0].identifier() == "tool" ? packages[0] : packages[1];

    EXPECT_EQ(black.id(), "pipx:black-env");
    EXPECT_EQ(black.name, "black");
    EXPECT_EQ(black.installedVersion, "24.1.0");
    EXPECT_EQ(black.latestVersion, std::nullopt);
    EXPECT_FALSE(black.isOutdated);
    EXPECT_EQ(black.installReason, ManagedPackage::InstallReason::explicit_);
    EXPECT_EQ(black.dependencies, (std::vector<std::string>{"alpha", "zeta"}));
    // There is no spec entry here because package_or_url just repeats the package name; tool below
    // keeps its URL as spec.
    EXPECT_EQ(black.metadata, (std::map<std::string, std::string>{{"venv", "black-env"},
                                                                  {"apps", "black, blackd"},
                                                                  {"python", "Python 3.12.1"},
                                                                  {"injected", "alpha, zeta"}}));
    // An empty injected_packages object gives no dependency list at all, not an empty one.
    EXPECT_EQ(tool.dependencies, std::nullopt);
    EXPECT_EQ(tool.metadata,
              (std::map<std::string, std::string>{{"venv", "tool"}, {"spec", "git+https://example.org/tool.git"}}));
    EXPECT_FALSE(PipxAdapter().supportsOutdatedCheck());
}

TEST(PipxAdapterTest, RejectsDocumentsOfAnotherShape) {
    EXPECT_TRUE(PipxAdapter::parse(R"({"venvs": {}})").empty());
    // From the third document on, each gets one level further before a required key is missing:
    // metadata, main_package, package_version, and last the package_version of an injected
    // package. An incomplete environment is an error, not a skipped entry.
    for (const std::string document :
         {"{}", "[]", R"({"venvs": {"a": {}}})", R"({"venvs": {"a": {"metadata": {}}}})",
          R"({"venvs": {"a": {"metadata": {"main_package": {"package": "a"}}}}})",
          R"({"venvs": {"a": {"metadata": {"main_package": {"package": "a", "package_version": "1"},
              "injected_packages": {"b": {"package": "b"}}}}}})"}) {
        try {
            PipxAdapter::parse(document);
            ADD_FAILURE() << document;
        } catch (const ProcessError& error) {
            EXPECT_EQ(error.command(), "pipx list --json") << document;
        }
    }
}

TEST(PipxAdapterTest, ScanRunsListOnceWithOrWithoutOutdatedCheck) {
    TempDir dir;
    FakeManager pipx(dir, "pipx");
    pipx.program.on("list --json", {pipxListJSON});
    EXPECT_EQ(PipxAdapter().scan(pipx.context).size(), 2u);
    // The first scan keeps the default options and the second switches the check off; both must
    // make the same single list call.
    pipx.context.options.checkOutdated = false;
    EXPECT_EQ(PipxAdapter().scan(pipx.context).size(), 2u);
    EXPECT_EQ(pipx.program.calls(), (std::vector<std::vector<std::string>>{{"list", "--json"}, {"list", "--json"}}));
}

TEST(PipxAdapterTest, ActionArguments) {
    PipxAdapter pipx;
    auto package = [](const std::string& id) {
        return ManagedPackage(ManagerKind::pipx, id, std::nullopt, "1.0", std::nullopt, false,
                              ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::explicit_,
                              std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, {});
    };
    using List = std::vector<std::string>;
    EXPECT_EQ(pipx.updateArguments({package("a"), package("b")}),
              (std::vector<List>{{"upgrade", "--", "a"}, {"upgrade", "--", "b"}}));
    EXPECT_EQ(pipx.uninstallArguments(package("a"), true), (List{"uninstall", "--", "a"}));
    // A given spec wins over the version even when the exact version is asked for. Without one,
    // the exact flag decides between black==24.1.0 and plain black. The identifier black-id
    // appears in none of the three commands.
    EXPECT_EQ(installArgumentsOf(pipx, "black-id", "24.1.0", true, "black[d]", "black"),
              (List{"install", "--", "black[d]"}));
    EXPECT_EQ(installArgumentsOf(pipx, "black-id", "24.1.0", true, std::nullopt, "black"),
              (List{"install", "--", "black==24.1.0"}));
    EXPECT_EQ(installArgumentsOf(pipx, "black-id", "24.1.0", false, std::nullopt, "black"),
              (List{"install", "--", "black"}));
    EXPECT_TRUE(pipx.cleanupArguments(false).empty());
    EXPECT_EQ(pipx.updateBlockReason(package("black")), std::nullopt);
    EXPECT_NE(pipx.uninstallBlockReason(package("-x")), std::nullopt);
}
