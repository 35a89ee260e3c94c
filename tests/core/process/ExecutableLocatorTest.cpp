/*
 * Checks how the list of searched folders is put together, how a program is found in it and which
 * environment a child process gets. A locator is built from an environment map and either a
 * fallback home folder or an explicit list of fixed folders; an empty list keeps the usual ones
 * out of a lookup. Two tests change state of the whole process, HOME and the current folder, and
 * put it back before they check their results.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

#include "TestSupport.hpp"
#include "core/process/ExecutableLocator.hpp"

using namespace brindlewick;
using brindlewick::testing::TempDir;

namespace {

// The fixed folders for home "/h", split where the Ruby folders go in.
const std::vector<std::string> fixedBeforeSystem{
    "/opt/homebrew/bin",  "/opt/homebrew/sbin", "/usr/local/bin", "/usr/local/sbin", "/h/.local/bin",
    "/h/.npm-global/bin", "/h/Library/pnpm",    "/h/.bun/bin",    "/h/.yarn/bin",    "/h/.deno/bin",
    "/h/.cargo/bin",      "/usr/local/go/bin",  "/opt/local/bin", "/opt/local/sbin"};
// Kept apart from the fixed folders because their place depends on where /usr/bin stands in PATH.
const std::string rubyArm = "/opt/homebrew/opt/ruby/bin";
const std::string rubyIntel = "/usr/local/opt/ruby/bin";

// Keeps order and duplicates, since an expected search path may hold a folder twice.
std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The item has to be in the list: erasing at end() is undefined. Only its first occurrence is
// removed.
std::vector<std::string> without(std::vector<std::string> list, const std::string& item) {
    list.erase(std::find(list.begin(), list.end(), item));
    return list;
}

// A path of nullopt means that PATH is not set at all; the name is printed when the case fails.
struct SearchCase {
    const char* name;
    std::optional<std::string> path;
    std::vector<std::string> expected;
};

} // namespace

// PATH entries come first in their own order, then the fixed folders not yet listed. The Ruby
// folders go directly before the first /usr/bin, wherever that stands: "/usr/bin:/bin" gives both
// Ruby folders, /usr/bin, /bin, the fixed folders, and then /usr/sbin and /sbin.
TEST(ExecutableLocatorTest, BuildsTheSearchPathFromPathAndFixedFolders) {
    // Folders are compared as text, so "/usr/local/bin/" does not stand for "/usr/local/bin" and
    // both appear. A folder that PATH names twice stays twice, with the Ruby folders before the
    // first one only. If one Ruby folder is already listed, just the other is added. Empty and
    // relative pieces are dropped.
    const std::vector<SearchCase> cases{
        {"no PATH", std::nullopt,
         concat({fixedBeforeSystem, {rubyArm, rubyIntel, "/usr/bin", "/bin", "/usr/sbin", "/sbin"}})},
        {"system folders", "/usr/bin:/bin",
         concat({{rubyArm, rubyIntel, "/usr/bin", "/bin"}, fixedBeforeSystem, {"/usr/sbin", "/sbin"}})},
        {"empty pieces", "::/usr/local/bin::",
         concat({{"/usr/local/bin"},
                 without(fixedBeforeSystem, "/usr/local/bin"),
                 {rubyArm, rubyIntel, "/usr/bin", "/bin", "/usr/sbin", "/sbin"}})},
        {"ruby already listed", "/x:" + rubyArm + ":/usr/bin",
         concat({{"/x", rubyArm, rubyIntel, "/usr/bin"}, fixedBeforeSystem, {"/bin", "/usr/sbin", "/sbin"}})},
        {"system folder twice", "/usr/bin:/a:/usr/bin",
         concat(
             {{rubyArm, rubyIntel, "/usr/bin", "/a", "/usr/bin"}, fixedBeforeSystem, {"/bin", "/usr/sbin", "/sbin"}})},
        {"trailing slash", "/usr/local/bin/",
         concat(
             {{"/usr/local/bin/"}, fixedBeforeSystem, {rubyArm, rubyIntel, "/usr/bin", "/bin", "/usr/sbin", "/sbin"}})},
        {"relative entries are never searched", "bin:.:/a:./tools",
         concat({{"/a"}, fixedBeforeSystem, {rubyArm, rubyIntel, "/usr/bin", "/bin", "/usr/sbin", "/sbin"}})},
    };
    for (const auto& c : cases) {
        std::map<std::string, std::string> environment{{"HOME", "/h"}};
        if (c.path) environment["PATH"] = *c.path;
        // HOME is set to "/h", so the fallback "/elsewhere" must not show up in any result.
        EXPECT_EQ(ExecutableLocator(environment, "/elsewhere").searchPaths(), c.expected) << c.name;
    }
}

TEST(ExecutableLocatorTest, HomeFolderComesFromHomeEvenWhenEmptyElseFromTheSystem) {
    // Without PATH the list starts with the fixed folders. Four of them do not depend on the home
    // folder, so index 4 is the first one that does; a change to that order has to be followed
    // here.
    auto fifth = [](const std::map<std::string, std::string>& environment) {
        return ExecutableLocator(environment, "/Users/sys").searchPaths().at(4);
    };
    EXPECT_EQ(fifth({}), "/Users/sys/.local/bin");
    // An empty HOME counts as set: the folder is "" plus "/.local/bin", not one below the
    // fallback.
    EXPECT_EQ(fifth({{"HOME", ""}}), "/.local/bin");
    EXPECT_EQ(fifth({{"HOME", "/u"}}), "/u/.local/bin");
}

TEST(ExecutableLocatorTest, TheProgramsContextTakesAnEmptyHomeAsGiven) {
    // Run alone in its own process (one test per process), so changing this process's HOME is safe.
    const char* saved = std::getenv("HOME");
    // Copied before setenv, which may make the pointer from getenv invalid. Afterwards saved is
    // only tested for null, to tell an unset HOME from an empty one.
    std::string previous = saved ? saved : "";
    ::setenv("HOME", "", 1);
    Context context = Context::fromProcess();
    if (saved)
        ::setenv("HOME", previous.c_str(), 1);
    else
        ::unsetenv("HOME");
    EXPECT_EQ(context.homeDirectory, std::filesystem::path(""));
    // Ends the test here if the list is too short, before at(4) would throw.
    ASSERT_GE(context.fixedSearchFolders.size(), 5u);
    EXPECT_EQ(context.fixedSearchFolders.at(4), std::filesystem::path("/.local/bin"));
    // Both ways of building a locator have to agree. The fallback "/x" has no effect, because HOME
    // is in the variables, though empty.
    EXPECT_EQ(ExecutableLocator::fromContext(context).searchPaths(),
              ExecutableLocator(context.environment.variables(), "/x").searchPaths());
}

TEST(ExecutableLocatorTest, LocatesTheFirstExecutableInSearchOrder) {
    TempDir dir;
    auto first = dir.write("one/tool", "#!/bin/sh\n");
    auto second = dir.write("two/tool", "#!/bin/sh\n");
    // The first folder holds this name without an execute bit and the second holds it with one.
    // The search has to go on past the first instead of stopping at a matching name.
    auto plain = dir.write("one/plain", "data");
    auto hidden = dir.write("two/plain", "#!/bin/sh\n");
    ::chmod(first.c_str(), 0755);
    ::chmod(second.c_str(), 0755);
    ::chmod(plain.c_str(), 0644);
    ::chmod(hidden.c_str(), 0755);
    // The slash at the end of the second folder must not keep a program in it from being found.
    ExecutableLocator locator({{"PATH", (dir / "one").string() + ":" + (dir / "two").string() + "/"}},
                              std::vector<std::string>{});
    EXPECT_EQ(locator.locate("tool"), first);
    EXPECT_EQ(locator.locate("plain"), hidden);
    EXPECT_EQ(locator.locate("missing"), std::nullopt);
}

TEST(ExecutableLocatorTest, ProgramsInTheCurrentFolderAreNotFound) {
    TempDir dir;
    auto tool = dir.write("tool", "#!/bin/sh\n");
    ::chmod(tool.c_str(), 0755);
    auto previous = std::filesystem::current_path();
    // Both pieces of the PATH below, "." and the empty one, traditionally mean the current folder.
    // With the tool lying right there, either would find it if it were searched. The lookup
    // therefore has to run before the folder is changed back.
    std::filesystem::current_path(dir.path());
    ExecutableLocator locator({{"PATH", ".:"}}, std::vector<std::string>{});
    auto found = locator.locate("tool");
    std::filesystem::current_path(previous);
    EXPECT_EQ(found, std::nullopt);
}

// The settings that quiet the managers win over the caller's: NO_COLOR goes from "0" to "1". KEEP
// passes through unchanged, and PATH becomes the whole search path, with the Ruby folders before
// /usr/bin.
TEST(ExecutableLocatorTest, ChildEnvironmentSilencesManagersAndKeepsTheRest) {
    ExecutableLocator plain({{"PATH", "/a"}, {"NO_COLOR", "0"}, {"KEEP", "me"}}, std::vector<std::string>{"/usr/bin"});
    auto environment = plain.childEnvironment();
    const std::map<std::string, std::string> expected{
        {"PATH", "/a:/opt/homebrew/opt/ruby/bin:/usr/local/opt/ruby/bin:/usr/bin"},
        {"KEEP", "me"},
        {"HOMEBREW_NO_AUTO_UPDATE", "1"},
        {"HOMEBREW_NO_ENV_HINTS", "1"},
        {"HOMEBREW_NO_ANALYTICS", "1"},
        {"HOMEBREW_NO_COLOR", "1"},
        {"NO_COLOR", "1"},
        {"NPM_CONFIG_UPDATE_NOTIFIER", "false"},
        {"NPM_CONFIG_FUND", "false"},
        {"PIP_DISABLE_PIP_VERSION_CHECK", "1"},
        {"PIP_NO_INPUT", "1"},
        {"COMPOSER_NO_INTERACTION", "1"},
        {"UV_NO_PROGRESS", "1"},
        {"PYTHONIOENCODING", "utf-8"},
        {"LC_ALL", "en_US.UTF-8"},
    };
    EXPECT_EQ(environment, expected);
    // LC_ALL is filled in only when it is missing; a value from the caller stays.
    ExecutableLocator withLocale({{"LC_ALL", "C"}}, std::vector<std::string>{});
    EXPECT_EQ(withLocale.childEnvironment().at("LC_ALL"), "C");
}

// Several services asked "may this be run" with copies of their own; a folder carries an execute bit too, and a
// link counts as what it leads to.
TEST(ExecutableLocatorTest, AnExecutableFileIsARegularFileWithAnExecuteBit) {
    TempDir dir;
    ::chmod(dir.write("tool", "#!/bin/sh\n").c_str(), 0755);
    ::chmod(dir.write("data", "x").c_str(), 0644);
    std::filesystem::create_directory(dir / "folder");
    ::chmod((dir / "folder").c_str(), 0755);
    std::filesystem::create_symlink(dir / "tool", dir / "link");
    // The target does not exist, so there is nothing to run although the link itself is there.
    std::filesystem::create_symlink(dir / "gone", dir / "dangling");
    // The pipe gets execute bits, so that it is refused for its type and not for its mode. Were it
    // not created, the case would pass merely as a missing file, hence the ASSERT.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0755), 0);
    struct Case {
        const char* name;
        bool executable;
    };
    for (const Case& c : std::vector<Case>{{"tool", true},
                                           {"link", true},
                                           {"data", false},
                                           {"folder", false},
                                           {"dangling", false},
                                           {"fifo", false},
                                           {"missing", false}})
        EXPECT_EQ(isExecutableFile(dir / c.name), c.executable) << c.name;
}
