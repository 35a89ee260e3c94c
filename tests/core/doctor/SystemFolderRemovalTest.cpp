// Which fix lines remove folders recursively outside the home folder, read with the shell's own quoting.
#include <gtest/gtest.h>

#include "core/doctor/SystemFolderRemoval.hpp"

using namespace brindlewick;

TEST(SystemFolderRemoval, RecursiveRemovalsOutsideTheHomeFolderAreRecognised) {
    const std::pair<const char*, bool> cases[] = {
        {"sudo rm -rf /Library/Developer/CommandLineTools", true},
        {"rm -r /Applications/Old.app", true},
        {"rm -fR '/Applications/My App.app'", true},
        {"sudo /bin/rm --recursive /usr/local/Homebrew", true},
        {"brew update; rm -rf /opt/x", true},
        {"rm -rf relative/folder", true},
        {"rm -rf ~/Library/Caches/x", false},
        {"rm -rf \"$HOME/.npm-global\"", false},
        {"rm -rf ~/../other", true},
        {"sudo rm '/usr/local/bin/composer'", false},
        {"brew uninstall rm", false},
        {"xcode-select --install", false},
        {"grep -r pattern /Library", false},
        // Quotes hold a word together, operators inside them included.
        {"rm -rf \"/Library/x y\"", true},
        {"rm -rf ~/\"a;b\"", false},
        {"rm -rf ~/\"My Folder\"", false},
        {"echo \"rm -rf /\"", false},
        {"brew cleanup && rm -r /opt/x || true", true},
        {"(cd /tmp && rm -rf ./x)", true},
        // What a substitution gives is not known: it may lead anywhere.
        {"rm -rf \"$(brew --prefix)/var/x\"", true},
        {"rm -rf ~/$(cat list)", true},
        {"echo `rm -rf /opt/x`", true},
    };
    for (const auto& [line, expected] : cases) EXPECT_EQ(deletesSystemFolders({line}), expected) << line;
    EXPECT_TRUE(deletesSystemFolders({"brew update", "rm -rf /opt/x"}));
    EXPECT_FALSE(deletesSystemFolders({}));
}
