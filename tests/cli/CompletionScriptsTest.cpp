// The shell-completion scripts as a user installs them: printed by the binary, then sourced by the real bash,
// zsh and fish, which are asked to complete as they do while a person types.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "ProgramSupport.hpp"
#include "TestSupport.hpp"
#include "core/process/ProcessRunner.hpp"
#include "models/ManagerKinds.hpp"
#include "models/util/Text.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;

namespace {

struct Completion {
    TempDir dir;
    fs::path script;

    Completion() {
        RunResult printed = runBinary({"--generate-completion-script", "bash"}, isolatedEnvironment(dir));
        EXPECT_EQ(printed.exitCode, 0) << printed.err;
        script = dir.write("brindlewick.bash", printed.out);
    }

    // What bash offers for the words typed so far; the last word is the one being completed.
    std::vector<std::string> complete(const std::vector<std::string>& words) const {
        std::string assignment = "COMP_WORDS=(";
        for (const auto& word : words) assignment += " " + shellQuote(word);
        assignment += " ); COMP_CWORD=" + std::to_string(words.size() - 1) + "; ";
        ProcessRunner runner(std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"}},
                             ProcessRunner::Duration(30));
        auto result =
            runner.run("/bin/bash",
                       CommandArgumentsForTests::from({"--norc", "--noprofile", "-c",
                                                       "source " + shellQuote(script.string()) + "; " + assignment +
                                                           "_brindlewick; printf '%s\\n' \"${COMPREPLY[@]}\""}),
                       std::nullopt, {0});
        return text::split(result.stdoutString(), "\n", true);
    }
};

std::vector<std::string> managerIDsStartingWith(const std::string& prefix) {
    std::vector<std::string> ids;
    for (ManagerKind kind : ManagerKinds::allCases())
        if (ManagerKinds::rawValue(kind).starts_with(prefix)) ids.push_back(ManagerKinds::rawValue(kind));
    return ids;
}

using Words = std::vector<std::string>;

} // namespace

TEST(CompletionScripts, BashCompletesSubcommandsOptionsAndManagerIDs) {
    Completion bash;
    EXPECT_EQ(bash.complete({"brindlewick", "sc"}), Words{"scan"});
    // The hidden password helper is no offer.
    EXPECT_EQ(bash.complete({"brindlewick", "as"}), Words{});
    EXPECT_EQ(bash.complete({"brindlewick", "autou"}), Words{"autoupdate"});
    EXPECT_EQ(bash.complete({"brindlewick", "scan", "-m", "c"}), managerIDsStartingWith("c"));
    EXPECT_EQ(bash.complete({"brindlewick", "scan", "--manager", ""}).size(), 33u);
    // The root takes the options of its default command.
    EXPECT_EQ(bash.complete({"brindlewick", "-m", "b"}), managerIDsStartingWith("b"));
    EXPECT_EQ(bash.complete({"brindlewick", "scan", "--sort", ""}), (Words{"manager", "name", "installed"}));
    EXPECT_EQ(bash.complete({"brindlewick", "scan", "--sk"}), Words{"--skip-outdated"});
    // The completion option is offered like every other root option.
    EXPECT_EQ(bash.complete({"brindlewick", "--gen"}), Words{"--generate-completion-script"});
}

TEST(CompletionScripts, EveryShellGetsItsScriptAndOthersAreAUsageError) {
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    const std::pair<std::string, std::string> shells[] = {
        {"bash", "complete -F _brindlewick brindlewick\n"},
        {"zsh", "#compdef brindlewick\n"},
        {"fish", "complete -c brindlewick -n '__brindlewick_at \\'scan\\'' -s 'm' -l 'manager' -x -a '" +
                     text::join(managerIDsStartingWith(""), " ") + "'"},
    };
    for (const auto& [shell, line] : shells) {
        SCOPED_TRACE(shell);
        RunResult result = runBinary({"--generate-completion-script", shell}, environment);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_NE(result.out.find(line), std::string::npos) << result.out;
        EXPECT_EQ(result.out.find("askpass"), std::string::npos);
    }
    RunResult other = runBinary({"--generate-completion-script", "tcsh"}, environment);
    EXPECT_EQ(other.exitCode, 64);
    EXPECT_NE(other.err.find("--generate-completion-script"), std::string::npos) << other.err;
    EXPECT_NE(other.err.find("{bash,zsh,fish}"), std::string::npos) << other.err;

    // Without a shell the error names the option and the shells it takes.
    for (const auto& [language, message] :
         {std::pair<std::string, std::string>{
              "en", "Error: --generate-completion-script needs the name of a shell: bash, zsh or fish.\n"},
          {"de", "Error: --generate-completion-script braucht den Namen einer Shell: bash, zsh oder fish.\n"}}) {
        auto localized = environment;
        localized["BRINDLEWICK_LANG"] = language;
        RunResult none = runBinary({"--generate-completion-script"}, localized);
        EXPECT_EQ(none.exitCode, 64);
        EXPECT_TRUE(text::startsWith(none.err, message)) << none.err;
    }
    // The option is in the help and in the handbook.
    EXPECT_NE(runBinary({"--help"}, environment).out.find("--generate-completion-script"), std::string::npos);
    EXPECT_NE(runBinary({"guide", "cli"}, environment).out.find("brindlewick --generate-completion-script bash"),
              std::string::npos);
}

namespace {

// The three shells as a person uses them, each with the script the binary printed, asked to complete in a
// folder that holds a few files. bash runs its programmable-completion function as bash calls it; fish
// answers `complete -C` itself; zsh runs the script's function with compadd and _files standing in for its
// completion system (which only runs inside the line editor): they offer the words that begin with the word
// being completed, and _files the names of the folder's files.
struct Shells {
    TempDir dir;
    fs::path files = dir.path() / "work";
    std::map<std::string, fs::path> scripts;

    Shells() {
        auto environment = isolatedEnvironment(dir);
        for (const char* shell : {"bash", "zsh", "fish"}) {
            RunResult printed = runBinary({"--generate-completion-script", shell}, environment);
            EXPECT_EQ(printed.exitCode, 0) << printed.err;
            scripts[shell] = dir.write(std::string("brindlewick.") + shell, printed.out);
        }
        for (const char* name : {"Brindlewick.json", "Brewfile", "cask-notes.txt"})
            dir.write(fs::path("work") / name, "{}\n");
    }

    std::vector<std::string> complete(const std::string& shell, const std::vector<std::string>& words) const {
        std::string script = shellQuote(scripts.at(shell).string());
        std::string cd = "cd " + shellQuote(files.string()) + " || exit 1; ";
        // Each shell where the machine keeps it (fish comes from Homebrew on a Mac, from the system on Linux).
        fs::path program = programOnPath(shell).value_or(fs::path(shell));
        std::vector<std::string> arguments;
        if (shell == "bash") {
            std::string assignment = "COMP_WORDS=(";
            for (const auto& word : words) assignment += " " + shellQuote(word);
            assignment += " ); COMP_CWORD=" + std::to_string(words.size() - 1) + "; ";
            arguments = {"--norc", "--noprofile", "-c",
                         cd + "source " + script + "; " + assignment +
                             "_brindlewick; printf '%s\\n' \"${COMPREPLY[@]}\""};
        } else if (shell == "zsh") {
            std::string assignment = "words=(";
            for (const auto& word : words) assignment += " " + shellQuote(word);
            assignment += " ); CURRENT=" + std::to_string(words.size()) + "; PREFIX=" + shellQuote(words.back()) + "; ";
            arguments = {"-f", "-c",
                         cd +
                             "compdef() { :; }; "
                             "compadd() { [[ $1 == -- ]] && shift; local w; for w in \"$@\"; do "
                             "[[ $w == ${PREFIX}* ]] && print -r -- $w; done; return 0; }; "
                             "_files() { compadd -- *(N); }; "
                             "source " +
                             script + "; " + assignment + "_brindlewick"};
        } else {
            std::string line;
            for (const auto& word : words) line += (line.empty() ? "" : " ") + word;
            arguments = {"--no-config", "-c", cd + "source " + script + "; complete -C " + shellQuote(line)};
        }
        ProcessRunner runner(std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"},
                                                                {"HOME", dir.path().string()},
                                                                {"XDG_CONFIG_HOME", (dir.path() / "config").string()},
                                                                {"XDG_DATA_HOME", (dir.path() / "data").string()}},
                             ProcessRunner::Duration(30));
        auto result = runner.run(program, CommandArgumentsForTests::from(arguments), std::nullopt, {0});
        std::vector<std::string> offered;
        // fish follows each offer with a tab and its description.
        for (const auto& line : text::split(result.stdoutString(), "\n", true))
            offered.push_back(line.substr(0, line.find('\t')));
        std::sort(offered.begin(), offered.end());
        return offered;
    }
};

} // namespace

TEST(CompletionScripts, EveryShellCompletesAfterFlagsAndOffersFileNamesWhereAFileGoes) {
    Shells shells;
    const Words files{"Brewfile", "Brindlewick.json"};
    struct Case {
        Words words;
        Words offered; // sorted
    };
    const Case cases[] = {
        // A flag takes no value: the next word completes as without it.
        {{"brindlewick", "update", "--dry-run", "--a"}, {"--all"}},
        {{"brindlewick", "scan", "--json", "--sk"}, {"--skip-outdated"}},
        {{"brindlewick", "update", "--json", "--dry-run", "--inc"}, {"--include-privileged"}},
        // File arguments and options that take a file.
        {{"brindlewick", "import", "Br"}, files},
        {{"brindlewick", "import", "--dry-run", "Br"}, files},
        {{"brindlewick", "compare", "Br"}, files},
        {{"brindlewick", "compare", "Brewfile", "Br"}, files},
        {{"brindlewick", "export", "-o", "Br"}, files},
        {{"brindlewick", "export", "--output", "Br"}, files},
        {{"brindlewick", "rollback", "npm:typescript", "--from", "Br"}, files},
        // Listed values only, no file names among them; none where no file goes.
        {{"brindlewick", "scan", "-m", "c"}, managerIDsStartingWith("c")},
        {{"brindlewick", "import", "-m", "c"}, managerIDsStartingWith("c")},
        {{"brindlewick", "scan", "Br"}, {}},
        {{"brindlewick", "--generate-completion-script", ""}, {"bash", "fish", "zsh"}},
    };
    for (const char* shell : {"bash", "zsh", "fish"})
        for (const auto& c : cases) {
            Words expected = c.offered;
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(shells.complete(shell, c.words), expected) << shell << ": " << text::join(c.words, " ");
        }
}

// The README's zsh lines, run as written by a user whose home is the test's: they write only into that home
// (a user may not write the system's first fpath folder), and with the fpath line zsh finds the completion.
TEST(CompletionScripts, TheReadmesZshLinesWriteIntoTheHomeFolderAndZshFindsTheScript) {
    std::ifstream file(fs::path(BRINDLEWICK_SOURCE_DIR) / "README.md");
    std::string readme((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto from = readme.find("Shell completion:");
    auto to = readme.find("## Environment", from);
    ASSERT_NE(from, std::string::npos);
    std::vector<std::string> lines;
    for (const auto& line : text::splitLines(readme.substr(from, to - from)))
        if (text::startsWith(line, "    ")) lines.push_back(line.substr(4));
    ASSERT_FALSE(lines.empty());
    for (const auto& line : lines) {
        auto arrow = line.find('>');
        if (arrow != std::string::npos)
            ASSERT_TRUE(text::startsWith(text::trimmed(line.substr(arrow + 1)), "~/")) << line;
    }
    fs::path zsh = programOnPath("zsh", systemProgramPath).value_or("/bin/zsh");
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    fs::create_symlink(BRINDLEWICK_BINARY, dir / "bin/brindlewick");
    environment["PATH"] = (dir / "bin").string() + ":/usr/bin:/bin";
    RunResult run = runProgram(zsh, {"-f", "-c", text::join(lines, "\n") + "\nautoload +X _brindlewick && print found"},
                               environment);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "found\n") << run.err;
    EXPECT_TRUE(text::startsWith(dir.read("home/.zfunc/_brindlewick"), "#compdef brindlewick")) << run.err;
}
