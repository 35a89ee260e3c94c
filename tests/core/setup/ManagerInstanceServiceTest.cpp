// The search for every Python, Ruby, Node and Homebrew in a folder tree that imitates a Mac (the service's
// root), and the inspection of each installation through fake programs that print what the real ones print.
#include <gtest/gtest.h>

#include <fstream>
#include <unordered_set>

#include "TestSupport.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "core/process/ProcessRunner.hpp"
#include "core/setup/ManagerInstanceService.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/L10n.hpp"
#include "models/util/Text.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using K = ManagerKind;
using Candidate = ManagerInstanceService::Candidate;

namespace {

struct ManagerInstanceServiceTest : ::testing::Test {
    TempDir dir;
    fs::path mac = dir / "mac";
    std::string home = "/Users/ann";

    void SetUp() override { L10n::setOverride(AppLanguage::en); }
    void TearDown() override { L10n::setOverride(std::nullopt); }

    // An executable script at `path` (a Mac path under the root, or an absolute real path when real).
    fs::path program(const fs::path& path, const std::string& body = "exit 0", bool real = false) {
        fs::path file = real ? path : fs::path(mac.string() + path.string());
        fs::create_directories(file.parent_path());
        {
            std::ofstream out(file);
            out << "#!/bin/sh\n" << body << "\n";
        }
        fs::permissions(file, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        return file;
    }
    void link(const std::string& at, const std::string& target) {
        fs::path file = mac.string() + at;
        fs::create_directories(file.parent_path());
        fs::create_symlink(target, file);
    }
    void folder(const std::string& path) { fs::create_directories(mac.string() + path); }
    ExecutableLocator locator(const std::string& path = "") const {
        return ExecutableLocator(std::map<std::string, std::string>{{"PATH", path}, {"HOME", home}},
                                 std::vector<std::string>{});
    }
    ManagerInstanceService service(const std::string& path = "") const {
        return ManagerInstanceService(locator(path), mac.string(), home);
    }
};

} // namespace

TEST_F(ManagerInstanceServiceTest, FindsEveryInstallationOnceInTheFixedOrder) {
    // Homebrew's versioned Pythons, newest first; the unversioned one and the -config script are no
    // candidates.
    for (const char* name : {"python3.9", "python3.13", "python3.13-config", "python3"})
        program("/opt/homebrew/bin/" + std::string(name));
    // A link in /usr/local/bin into the Python installer's framework: listed once, as the link, with the
    // installer's label; the framework's own python3 (the same file) and its "Current" add nothing.
    program("/Library/Frameworks/Python.framework/Versions/3.12/bin/python3.12");
    link("/Library/Frameworks/Python.framework/Versions/3.12/bin/python3", "python3.12");
    link("/Library/Frameworks/Python.framework/Versions/Current", "3.12");
    link("/usr/local/bin/python3.12",
         mac.string() + "/Library/Frameworks/Python.framework/Versions/3.12/bin/python3.12");
    program(home + "/.pyenv/versions/3.9.18/bin/python3");
    program(home + "/.pyenv/versions/3.11.8/bin/python3");
    // Without the Command Line Tools' Python the system's python3 is no candidate, its ruby is.
    program("/usr/bin/python3");
    program("/usr/bin/ruby");
    // A version folder that is a plain file, and one without a program, add nothing.
    fs::create_directories(mac.string() + home + "/.rbenv/versions");
    dir.write("mac" + home + "/.rbenv/versions/2.7.0", "not a folder");
    folder(home + "/.rbenv/versions/3.3.0/bin");
    program(home + "/.rubies/ruby-3.2.2/bin/ruby");
    // Node: the keg link to the same file as /opt/homebrew/bin/node adds nothing; node@18 does.
    program("/opt/homebrew/Cellar/node/22.1.0/bin/node");
    link("/opt/homebrew/bin/node", "../Cellar/node/22.1.0/bin/node");
    link("/opt/homebrew/opt/node@22", "../Cellar/node/22.1.0");
    program("/opt/homebrew/Cellar/node@18/18.20.0/bin/node");
    link("/opt/homebrew/opt/node@18", "../Cellar/node@18/18.20.0");
    program(home + "/.nvm/versions/node/v18.19.0/bin/node");
    program(home + "/.nvm/versions/node/v20.11.0/bin/node");
    program(home + "/.nvm/versions/node/.cache/bin/node");
    program(home + "/.nvm/versions/node/Current/bin/node");
    program(home + "/Library/Application Support/fnm/node-versions/v21.0.0/installation/bin/node");
    program("/usr/local/bin/brew");
    // Not executable: no candidate.
    dir.write("mac/opt/homebrew/bin/brew", "#!/bin/sh\n");
    fs::permissions(mac / "opt/homebrew/bin/brew", fs::perms::owner_read | fs::perms::owner_write);

    const std::string pythonOrg = ManagerInstanceService::pythonInstallerLabel;
    std::vector<Candidate> expected = {
        {K::pip, "/opt/homebrew/bin/python3.13", "Homebrew"},
        {K::pip, "/opt/homebrew/bin/python3.9", "Homebrew"},
        {K::pip, "/usr/local/bin/python3.12", pythonOrg},
        {K::pip, home + "/.pyenv/versions/3.11.8/bin/python3", "pyenv"},
        {K::pip, home + "/.pyenv/versions/3.9.18/bin/python3", "pyenv"},
        {K::gem, home + "/.rubies/ruby-3.2.2/bin/ruby", "chruby"},
        {K::gem, "/usr/bin/ruby", "macOS"},
        {K::npm, "/opt/homebrew/bin/node", "Homebrew"},
        {K::npm, "/opt/homebrew/opt/node@18/bin/node", "Homebrew"},
        {K::npm, home + "/.nvm/versions/node/v20.11.0/bin/node", "nvm"},
        {K::npm, home + "/.nvm/versions/node/v18.19.0/bin/node", "nvm"},
        {K::npm, home + "/Library/Application Support/fnm/node-versions/v21.0.0/installation/bin/node", "fnm"},
        {K::brew, "/usr/local/bin/brew", "Homebrew (Intel)"},
    };
    auto found = service().find();
    EXPECT_EQ(found, expected);
    std::unordered_set<Candidate, ManagerInstanceService::CandidateHash> distinct(found.begin(), found.end());
    distinct.insert(expected.front());
    EXPECT_EQ(distinct.size(), expected.size());

    // With the Command Line Tools' Python the system's python3 follows the version managers.
    program("/Library/Developer/CommandLineTools/usr/bin/python3");
    auto withTools = service().find();
    ASSERT_EQ(withTools.size(), expected.size() + 1);
    EXPECT_EQ(withTools[5], (Candidate{K::pip, "/usr/bin/python3", "macOS"}));

    // An empty Mac has nothing.
    EXPECT_TRUE(ManagerInstanceService(locator(), (dir / "empty").string(), home).find().empty());
}

TEST_F(ManagerInstanceServiceTest, AsksEachInstallationForVersionAndPackages) {
    program("/usr/local/bin/brew", "echo 'Homebrew 4.3.5'; echo 'Homebrew/homebrew-core (git revision 1)'");
    for (const char* entry : {"Cellar/wget", "Cellar/jq", "Cellar/.keep", "Caskroom/firefox"})
        folder("/usr/local/" + std::string(entry));
    std::string nvm = home + "/.nvm/versions/node/v20.11.0";
    program(nvm + "/bin/node", "printf 'v20.11.0\\n'");
    for (const char* entry : {"npm", "corepack", "@angular/cli", "@angular/core", "@empty"})
        folder(nvm + "/lib/node_modules/" + std::string(entry));
    dir.write("mac" + nvm + "/lib/node_modules/.package-lock.json", "{}");
    program(home + "/.pyenv/versions/3.12.1/bin/python3", "printf '3.12.1\\n/x/site-packages\\n7\\n'");
    program(home + "/.pyenv/versions/3.11.8/bin/python3", "printf '3.11.8\\n/x/site-packages\\n'");
    program(home + "/.pyenv/versions/3.10.13/bin/python3", "printf '3.10.13\\n/x/site-packages\\nmany\\n'");
    program(home + "/.pyenv/versions/3.9.18/bin/python3", "echo broken >&2; exit 3");
    program("/usr/bin/ruby", "printf '2.6.10\\n/Library/Ruby/Gems/2.6.0\\n41\\n'");

    ManagerInstances report = service().report(std::nullopt);
    ASSERT_EQ(report.instances.size(), 7u);
    using Instance = ManagerInstances::Instance;
    std::vector<Instance> expected = {
        {K::pip, home + "/.pyenv/versions/3.12.1/bin/python3", "pyenv", "3.12.1", "/x/site-packages", 7, false,
         std::nullopt},
        {K::pip, home + "/.pyenv/versions/3.11.8/bin/python3", "pyenv", std::nullopt, std::nullopt, std::nullopt, false,
         std::nullopt},
        {K::pip, home + "/.pyenv/versions/3.10.13/bin/python3", "pyenv", "3.10.13", "/x/site-packages", std::nullopt,
         false, std::nullopt},
        {K::pip, home + "/.pyenv/versions/3.9.18/bin/python3", "pyenv", std::nullopt, std::nullopt, std::nullopt, false,
         report.instances[3].error},
        {K::gem, "/usr/bin/ruby", "macOS", "2.6.10", "/Library/Ruby/Gems/2.6.0", 41, false, std::nullopt},
        {K::npm, nvm + "/bin/node", "nvm", "20.11.0", nvm + "/lib/node_modules", 4, false, std::nullopt},
        {K::brew, "/usr/local/bin/brew", "Homebrew (Intel)", "4.3.5", "/usr/local/Cellar", 3, false, std::nullopt},
    };
    // The runner's own message: the command (the program's name and the script) and standard error.
    ASSERT_TRUE(report.instances[3].error);
    EXPECT_TRUE(text::startsWith(*report.instances[3].error, "`python3 -c 'import sys,sysconfig,os;"))
        << *report.instances[3].error;
    EXPECT_TRUE(text::endsWith(*report.instances[3].error, "` exited with code 3: broken"))
        << *report.instances[3].error;
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(report.instances[i], expected[i]) << i << ": " << BrindlewickJSON::encode(report.instances[i], false);

    // Only the managers asked for; a manager without installations reports nothing.
    auto pythons = service().report(std::set<K>{K::pip});
    EXPECT_EQ(pythons.instances.size(), 4u);
    EXPECT_TRUE(service().report(std::set<K>{K::cargo}).instances.empty());
    EXPECT_TRUE(service().report(std::set<K>{}).instances.empty());
}

// Without a root (the paths are real ones in the test's home folder): the installation behind pip3 and the
// node on the search path are the active ones; the active Node's packages are those of npm's global folder.
TEST_F(ManagerInstanceServiceTest, MarksTheInstallationsFirstOnTheSearchPath) {
    std::string realHome = (dir / "home").string();
    fs::path active = program(realHome + "/.pyenv/versions/3.12.1/bin/python3", "printf '3.12.1\\n/a\\n1\\n'", true);
    program(realHome + "/.pyenv/versions/3.11.8/bin/python3", "printf '3.11.8\\n/b\\n2\\n'", true);
    fs::path node = program(realHome + "/.nvm/versions/node/v20.11.0/bin/node", "echo v20.11.0", true);
    program(realHome + "/.nvm/versions/node/v18.19.0/bin/node", "echo v18.19.0", true);
    fs::create_directories(dir / "bin");
    fs::create_symlink(node, dir / "bin/node");
    program(dir / "bin/pip3", "exit 0", true);
    dir.write("bin/pip3", "#!" + active.string() + " -E\nimport sys\n");
    fs::create_directories(dir / "global/lib/node_modules/typescript");
    fs::create_directories(dir / "global/lib/node_modules/@vue/cli");
    program(dir / "bin/npm", "[ \"$1 $2\" = 'prefix --global' ] && echo " + (dir / "global").string(), true);

    ManagerInstanceService service(locator((dir / "bin").string()), "", realHome);
    auto report = service.report(std::nullopt);
    ASSERT_EQ(report.instances.size(), 4u);
    EXPECT_TRUE(report.instances[0].active);
    EXPECT_FALSE(report.instances[1].active);
    EXPECT_TRUE(report.instances[2].active);
    EXPECT_EQ(report.instances[2].version, "20.11.0");
    EXPECT_EQ(report.instances[2].packagesPath, (dir / "global/lib/node_modules").string());
    EXPECT_EQ(report.instances[2].packageCount, 2);
    EXPECT_FALSE(report.instances[3].active);
    EXPECT_EQ(report.instances[3].packagesPath, realHome + "/.nvm/versions/node/v18.19.0/lib/node_modules");

    // pip3 started through env names no interpreter: no Python is active.
    dir.write("bin/pip3", "#!/usr/bin/env python3\n");
    auto viaEnv = service.report(std::set<K>{K::pip});
    for (const auto& instance : viaEnv.instances) EXPECT_FALSE(instance.active) << instance.path;
}

TEST(ManagerInstanceServiceParts, ReadsThreeLinesAndCountsFolders) {
    struct Case {
        std::string output;
        std::optional<std::string> version;
        std::optional<std::string> folder;
        std::optional<std::int64_t> count;
    };
    const Case cases[] = {
        {"3.12.1\n/lib/site\n12\n", "3.12.1", "/lib/site", 12},
        {"\n 3.12.1 \n\n\t/lib/site\n+5\nextra\n", "3.12.1", "/lib/site", 5},
        {"3.12.1\n/lib/site\n", std::nullopt, std::nullopt, std::nullopt},
        {"3.12.1\n/lib/site\n1.5\n", "3.12.1", "/lib/site", std::nullopt},
        {"3.12.1\n/lib/site\n99999999999999999999\n", "3.12.1", "/lib/site", std::nullopt},
        {"3.12.1\n/lib/site\n-2\n", "3.12.1", "/lib/site", -2},
        {"3.12.1\n   \n3\n", "3.12.1", "", 3},
    };
    for (const auto& c : cases) {
        ManagerInstances::Instance instance;
        ManagerInstanceService::apply(c.output, instance);
        EXPECT_EQ(instance.version, c.version) << c.output;
        EXPECT_EQ(instance.packagesPath, c.folder) << c.output;
        EXPECT_EQ(instance.packageCount, c.count) << c.output;
    }

    TempDir dir;
    EXPECT_EQ(ManagerInstanceService::countEntries(dir / "missing"), 0);
    dir.write("hidden/.a", "");
    EXPECT_EQ(ManagerInstanceService::countEntries(dir / "hidden"), 0);
    EXPECT_EQ(ManagerInstanceService::countNodeModules(dir / "missing"), 0);

    // The interpreter of a pip3 script: its first word when absolute, with links resolved.
    fs::path python = dir.write("real/python3.12", "");
    fs::create_symlink(python, dir / "python3");
    EXPECT_EQ(ManagerInstanceService::pythonBehindPip(dir.write("pip-a", "#!" + (dir / "python3").string() + "\n")),
              fs::canonical(python).string());
    EXPECT_EQ(
        ManagerInstanceService::pythonBehindPip(dir.write("pip-b", "#! \t" + (dir / "python3").string() + " -s\n")),
        fs::canonical(python).string());
    EXPECT_EQ(ManagerInstanceService::pythonBehindPip(dir.write("pip-c", "#!python3\n")), std::nullopt);
    EXPECT_EQ(ManagerInstanceService::pythonBehindPip(dir.write("pip-d", "\x7f"
                                                                         "ELF binary")),
              std::nullopt);
    EXPECT_EQ(ManagerInstanceService::pythonBehindPip(dir / "missing"), std::nullopt);
}
