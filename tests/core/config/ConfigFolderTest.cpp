// Where the tool's own stores lie.
#include <gtest/gtest.h>

#include <pwd.h>

#include "core/Context.hpp"
#include "core/config/ConfigFolder.hpp"

using namespace brindlewick;
namespace fs = std::filesystem;

namespace {

// Unset and empty both fall back to Application Support under home. A leading "~" becomes home,
// and other relative values are joined to the working folder. Paths compare element by element, so
// "/work/here/./cfg" also shows that the "." is kept.
TEST(ConfigFolder, VariableOrApplicationSupport) {
    const fs::path home = "/Users/ada";
    const fs::path work = "/work/here";
    std::optional<fs::path> rootHome;
    // Root's home differs between systems, so it is looked up; without an entry the last check is
    // skipped.
    if (struct passwd* entry = ::getpwnam("root")) rootHome = fs::path(entry->pw_dir);
    struct Case {
        std::optional<std::string> value;
        fs::path folder;
    } cases[] = {
        {std::nullopt, "/Users/ada/Library/Application Support/Brindlewick"},
        {"", "/Users/ada/Library/Application Support/Brindlewick"},
        {"~/cfg", "/Users/ada/cfg"},
        {"~", "/Users/ada"},
        {"/etc/brindlewick", "/etc/brindlewick"},
        {"cfg/sub", "/work/here/cfg/sub"},
        {"./cfg", "/work/here/./cfg"},
        {"~no-such-user-here/cfg", "/work/here/~no-such-user-here/cfg"},
        {"a~/b", "/work/here/a~/b"},
    };
    for (const auto& c : cases) {
        // Built anew for each row, so the unset case can't see a neighbour's value.
        Environment environment;
        if (c.value) environment.set("BRINDLEWICK_CONFIG_DIR", *c.value);
        EXPECT_EQ(ConfigFolder::resolve(environment, home, work), c.folder) << c.value.value_or("(unset)");
    }
    if (rootHome) {
        Environment environment;
        environment.set("BRINDLEWICK_CONFIG_DIR", "~root/cfg");
        EXPECT_EQ(ConfigFolder::resolve(environment, home, work), *rootHome / "cfg");
    }
}

} // namespace
