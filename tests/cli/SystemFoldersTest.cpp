// The Applications and Library folders of all users come from the context: the test driver points them at a
// temporary tree, and the scan of apps and Java runtimes lists what that tree holds beside the home folder's
// own, and nothing of this machine's /Applications or /Library.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ProgramSupport.hpp"
#include "PropertyListFixture.hpp"
#include "TestSupport.hpp"
#include "models/BrindlewickJSON.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using json = nlohmann::json;

namespace {

void bundle(const fs::path& folder, const std::string& name, const std::string& version) {
    PropertyListFixture plist;
    plist.string("CFBundleName", name)
        .string("CFBundleIdentifier", "com.example." + name)
        .string("CFBundleShortVersionString", version);
    plist.write(folder / "Contents/Info.plist");
}

} // namespace

TEST(SystemFolders, AppsAndJavaRuntimesOfAllUsersAreTheContextsFolders) {
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    fs::path system = dir / "system";
    fs::path home = dir / "home";
    environment["BRINDLEWICK_TEST_SYSTEM_FOLDERS"] = system.string();
    bundle(system / "Applications/Shared.app", "Shared", "2.0");
    bundle(system / "Applications/Utilities/Helper.app", "Helper", "1.1");
    bundle(home / "Applications/Own.app", "Own", "3.0");
    // A JDK bundle as Oracle's and Adoptium's installers leave it: Contents/Info.plist with the bundle's
    // version and name when the JavaVM dictionary is absent.
    bundle(system / "Library/Java/JavaVirtualMachines/temurin-21.jdk", "Temurin", "21.0.1");

    auto result = runConfined({"scan", "-m", "app", "-m", "sdk", "--skip-outdated", "--json"}, environment);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    json report = BrindlewickJSON::parse(result.out);
    std::map<std::string, std::string> versions;
    for (const auto& package : report["packages"])
        versions[package["id"].get<std::string>()] = package["installedVersion"].get<std::string>();
    EXPECT_EQ(versions,
              (std::map<std::string, std::string>{
                  {"app:" + (system / "Applications/Shared.app").string(), "2.0"},
                  {"app:" + (system / "Applications/Utilities/Helper.app").string(), "1.1"},
                  {"app:" + (home / "Applications/Own.app").string(), "3.0"},
                  {"sdk:" + (system / "Library/Java/JavaVirtualMachines/temurin-21.jdk").string(), "21.0.1"}}));

    // An app of the stand-in folder is one of this Mac's manual apps for the commands that act on one.
    auto info = runConfined({"info", "app:" + (system / "Applications/Shared.app").string(), "--json"}, environment);
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_EQ(BrindlewickJSON::parse(info.out)["package"]["installedVersion"], "2.0") << info.out;
}
