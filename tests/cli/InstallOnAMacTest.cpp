// The README's lines that put the program on PATH, run as written (the sudo line without sudo, into a folder of
// the test's own): run again after a new build, they give the program a new file instead of changing the old
// one in place, which macOS would then refuse to start (it keeps a signed program's signature per file).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "ProgramSupport.hpp"
#include "TestSupport.hpp"
#include "models/util/Text.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;

namespace {

// The command lines of the README's "Install on a Mac" that copy build/brindlewick somewhere.
std::vector<std::string> installLines() {
    std::ifstream file(fs::path(BRINDLEWICK_SOURCE_DIR) / "README.md");
    std::stringstream text;
    text << file.rdbuf();
    std::string readme = text.str();
    auto start = readme.find("## Install on a Mac");
    auto end = readme.find("\n## ", start + 1);
    std::vector<std::string> lines;
    std::istringstream section(readme.substr(start, end - start));
    for (std::string line; std::getline(section, line);)
        if (text::startsWith(line, "    ") && line.find("build/brindlewick ") != std::string::npos)
            lines.push_back(line.substr(4));
    return lines;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

ino_t inode(const fs::path& path) {
    struct stat status{};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

} // namespace

TEST(InstallOnAMac, TheReadmesLinesGiveTheProgramANewFileEachTime) {
    auto lines = installLines();
    ASSERT_EQ(lines.size(), 2u);
    for (std::string line : lines) {
        TempDir dir;
        auto environment = isolatedEnvironment(dir);
        environment["PATH"] = "/usr/bin:/bin";
        fs::path destination = dir / "home/.local/bin/brindlewick";
        if (text::startsWith(line, "sudo ")) {
            // The same line into a folder of the test's own, without sudo.
            line = replaced(replaced(line, "sudo ", ""), "/usr/local/bin", (dir / "usr-local-bin").string());
            destination = dir / "usr-local-bin/brindlewick";
        }
        fs::path clone = dir / "clone";
        auto build = [&](const std::string& name) {
            dir.write("clone/build/brindlewick", "#!/bin/sh\necho " + name + "\n");
            fs::permissions(clone / "build/brindlewick", fs::perms::owner_all | fs::perms::group_read |
                                                             fs::perms::group_exec | fs::perms::others_read |
                                                             fs::perms::others_exec);
        };
        auto install = [&] {
            auto run = runShell("cd '" + clone.string() + "' && " + line, environment);
            EXPECT_EQ(run.exitCode, 0) << line << "\n" << run.err;
        };
        build("first");
        install();
        // A second name of the installed file: it keeps that file (and its inode) whatever the next install
        // does, and shows whether it was written to.
        fs::path kept = dir / "kept";
        fs::create_hard_link(destination, kept);
        build("second");
        install();
        EXPECT_EQ(runProgram(destination, {}, environment).out, "second\n") << line;
        EXPECT_EQ(dir.read("kept"), "#!/bin/sh\necho first\n") << line;
        EXPECT_NE(inode(destination), inode(kept)) << line;
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(destination.parent_path()))
            left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"brindlewick"}) << line;
    }
}
