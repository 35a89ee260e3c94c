/*
 * Checks how shell history becomes a set of command names with the date each was last used. The
 * zsh, bash and fish parsers turn text into lines with an optional date; add splits each line into
 * command names and keeps the latest date per name; load does the same for the history files under
 * a home folder. The early tests take these stages one at a time on short texts. The later ones
 * run load on real files, including unreadable and damaged ones, and compare its result with
 * parsing and adding the same text by hand.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <unordered_set>

#include "TestSupport.hpp"
#include "core/usage/ShellHistory.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using HistoryLines = std::vector<ShellHistory::Line>;

namespace {
// Takes seconds since the epoch, the unit in which all three history formats store their times.
Date at(std::int64_t seconds) { return Date(std::chrono::seconds(seconds)); }
} // namespace

TEST(ShellHistory, CommandNamesFollowWrappersAndSeparators) {
    struct Case {
        std::string line;
        std::vector<std::string> names;
    };
    // A wrapper such as sudo or xargs is counted and the search goes on past its options and
    // assignments, so "xargs -0 npx -y tsc" gives three names. Paths are cut to their last
    // component. Separators inside single quotes do not split, but a substitution inside double
    // quotes is still read. The & in 2>&1 is no separator, while a lone & is. In the last case
    // python3 comes before brew: the outer command is named ahead of the one substituted into it.
    for (const auto& c : std::vector<Case>{
             {"sudo brew upgrade", {"sudo", "brew"}},
             {"sudo -E brew upgrade", {"sudo", "brew"}},
             {"FOO=1 BAR=2 make -j4", {"make"}},
             {"env -i PATH=/bin /usr/local/bin/python3 x.py", {"env", "python3"}},
             {"./configure --prefix=/opt", {"configure"}},
             {"echo $(git rev-parse HEAD) | pbcopy", {"echo", "git", "pbcopy"}},
             {"'ls' -la", {"ls"}},
             {"-x foo", {}},
             {"brew install wget && wget -q x", {"brew", "wget"}},
             {"a || b; c `d` (e)", {"a", "b", "c", "d", "e"}},
             {"xargs -0 npx -y tsc --watch", {"xargs", "npx", "tsc"}},
             {"caffeinate -i uvx ruff check", {"caffeinate", "uvx", "ruff"}},
             {"FOO=\"a b\" make 2>&1 | tee log & open x", {"make", "tee", "open"}},
             {"echo \"$(date)\" 'quoted; no' && `which python3` x", {"echo", "date", "which"}},
             {"\"$(brew --prefix)/bin/python3\" -V", {"python3", "brew"}},
         })
        EXPECT_EQ(ShellHistory::commandNames(c.line), c.names) << c.line;
}

TEST(ShellHistory, ZshExtendedFormatMultiLineCommandsAndEscapedBytes) {
    // "é" is 0xC3 0xA9; zsh writes bytes from 0x83 on escaped: 0x83 followed by the byte XOR 0x20.
    std::string escaped = std::string("caf\xC3\x83") + static_cast<char>(0xA9 ^ 0x20);
    // zsh writes a newline inside a command as a backslash and a newline, and only the first of
    // these lines carries the time. The number before the colon decides whether a line has the
    // extended form at all, hence the two entries with far too few and far too many digits. In the
    // last entry the bytes C3 83 89 stand for C3 A9, as 89 XOR 20 is A9.
    std::string history = ": 1700000000:0;brew install wget && wget -q x\n"
                          ": 1700000100:3;for f in *; do\\\n"
                          "  echo $f\\\n"
                          "done\n"
                          ": 12345678:0;eight digits\n"
                          ": 99999999999999999999:0;twenty digits, counted only once their length is known\n"
                          "plain line\n"
                          ": 1700000200:0;" +
                          escaped + " --now\n";
    HistoryLines lines = ShellHistory::parseZsh(history);
    // Each physical line becomes an entry of its own: the loop gives three, of which just the
    // first is dated, and the trailing backslashes stay. Where the number is not accepted as a
    // time, the line is kept whole, prefix included, so no text is lost.
    HistoryLines expected{
        {at(1700000000), "brew install wget && wget -q x"},
        {at(1700000100), "for f in *; do\\"},
        {std::nullopt, "  echo $f\\"},
        {std::nullopt, "done"},
        {std::nullopt, ": 12345678:0;eight digits"},
        {std::nullopt, ": 99999999999999999999:0;twenty digits, counted only once their length is known"},
        {std::nullopt, "plain line"},
        {at(1700000200), "café --now"}};
    EXPECT_EQ(lines, expected);

    ShellHistory value;
    value.add(lines);
    EXPECT_TRUE(value.hasTimestamps);
    EXPECT_EQ(value.lastUse.at("brew"), at(1700000000));
    EXPECT_EQ(value.lastUse.at("wget"), at(1700000000));
    EXPECT_EQ(value.lastUse.at("café"), at(1700000200));
    // An undated name is known as a command but has no entry in lastUse, so lastUse.at would throw
    // for it.
    EXPECT_TRUE(value.commands.count("plain"));
    EXPECT_FALSE(value.lastUse.count("plain"));
    // An escape byte at the very end ends the data.
    EXPECT_EQ(ShellHistory::parseZsh("ls\n\x83"), (HistoryLines{{std::nullopt, "ls"}}));
}

TEST(ShellHistory, BashTimestampsDateOnlyTheNextLine) {
    // Of two times in a row the second replaces the first, and ls uses it up, so pwd has none. A #
    // line that is not a number is kept as a command line.
    EXPECT_EQ(ShellHistory::parseBash("#1700000000\n#1700000100\nls\npwd\n#not a number\n"),
              (HistoryLines{{at(1700000100), "ls"}, {std::nullopt, "pwd"}, {std::nullopt, "#not a number"}}));
    // The carriage return of a CRLF line end is dropped and does not become part of the command.
    EXPECT_EQ(ShellHistory::parseBash("ls -la\r\ngit status\n"),
              (HistoryLines{{std::nullopt, "ls -la"}, {std::nullopt, "git status"}}));
}

TEST(ShellHistory, FishEntriesWithAndWithoutWhen) {
    // The time follows its command here, unlike in bash, so it belongs to the entry above it. The
    // next "- cmd:" starts afresh, and exit does not inherit the date of pwd. The paths block is
    // ignored.
    std::string fish = "- cmd: ls\n- cmd: pwd\n  when: 1700000000\n  paths:\n    - /tmp\n- cmd: exit\n";
    EXPECT_EQ(ShellHistory::parseFish(fish),
              (HistoryLines{{std::nullopt, "ls"}, {at(1700000000), "pwd"}, {std::nullopt, "exit"}}));
}

TEST(ShellHistory, LaterDatesWinWhateverTheOrder) {
    ShellHistory value;
    // All three lines name git. The earlier date and the missing one come after 200 and must not
    // displace it.
    value.add({{at(200), "git push"}, {at(100), "git pull"}, {std::nullopt, "git log"}});
    EXPECT_EQ(value.lastUse.at("git"), at(200));
    ShellHistory undated;
    // "-bad" is dated but yields no command name, so its date does not count: hasTimestamps needs
    // a dated name, not just a dated line.
    undated.add({{std::nullopt, "ls"}, {at(5), "-bad"}});
    EXPECT_FALSE(undated.hasTimestamps);
}

TEST(ShellHistory, LoadsEveryShellAndSkipsWhatIsNotAReadableTextFile) {
    TempDir dir;
    fs::path home = dir / "home";
    // The home folder itself does not exist yet; loading it gives an empty history instead of
    // failing.
    EXPECT_EQ(ShellHistory::load(home).sources.size(), 0u);

    dir.write("home/.zsh_history", ": 1700000000:0;zshcmd\n");
    dir.write("home/.zsh_sessions/A.history", "sessioncmd\n");
    dir.write("home/.zsh_sessions/A.session", "notread\n");
    dir.write("home/.bash_history", "#1600000000\nbashcmd\n");
    dir.write("home/.local/share/fish/fish_history", "- cmd: fishcmd\n  when: 1500000000\n");
    ShellHistory history = ShellHistory::load(home);
    // The order of sources is zsh, its sessions, bash, then fish, whatever the dates inside. Of
    // the session files only those ending in .history are read.
    EXPECT_EQ(history.sources,
              (std::vector<std::string>{(home / ".zsh_history").string(), (home / ".zsh_sessions/A.history").string(),
                                        (home / ".bash_history").string(),
                                        (home / ".local/share/fish/fish_history").string()}));
    for (const char* name : {"zshcmd", "sessioncmd", "bashcmd", "fishcmd"})
        EXPECT_TRUE(history.commands.count(name)) << name;
    EXPECT_FALSE(history.commands.count("notread"));
    EXPECT_EQ(history.lastUse.at("fishcmd"), at(1500000000));

    // A FIFO (no writer: reading it would block forever) and a link to a device are not read; a NUL ends a
    // line.
    fs::remove(home / ".zsh_history");
    // Must succeed for the test to mean anything: without the FIFO the path would simply be
    // missing, and its absence from sources would prove nothing.
    ASSERT_EQ(::mkfifo((home / ".zsh_history").c_str(), 0600), 0);
    fs::remove(home / ".bash_history");
    fs::create_symlink("/dev/zero", home / ".bash_history");
    // The length is passed because a string built from the literal alone would stop at the NUL.
    // The 16 bytes are the 15 written out plus the literal's own terminator.
    dir.write("home/.local/share/fish/fish_history", std::string("- cmd: bin\0ary\n", 16));
    ShellHistory guarded = ShellHistory::load(home);
    // The FIFO and the device link are missing from sources, whereas the fish file with a NUL in
    // it still counts as read and loses only the rest of that line.
    EXPECT_EQ(guarded.sources, (std::vector<std::string>{(home / ".zsh_sessions/A.history").string(),
                                                         (home / ".local/share/fish/fish_history").string()}));
    EXPECT_EQ(guarded.commands, (std::unordered_set<std::string>{"sessioncmd", "bin"}));
}

TEST(ShellHistory, ADamagedStretchCostsOnlyItsOwnLinesAndFarTimesDateNothing) {
    TempDir dir;
    fs::path home = dir / "home";
    // A crash left a block of NUL bytes in the middle of bash's history: the lines around it still count.
    std::string bash = "#1700000000\nbrew upgrade\n" + std::string(4096, '\0') + "\n#1800000000\nrecent-tool -v\n" +
                       std::string(100, '\0') + "#1800000100\nafter --x\n";
    // The second block of NULs sits directly before a # time with no newline between them. That
    // time must still be recognised, or "after" would go undated.
    dir.write("home/.bash_history", bash);
    // Times the clock cannot hold (after 2262, and the largest ones zsh's form allows) date nothing, and never
    // wrap into the past.
    dir.write("home/.zsh_history", ": 99999999999:0;far-zsh\n: 1700000000:0;near-zsh\n");
    // Signed 64-bit nanoseconds reach about 9223372036 seconds, so 9300000000 lies just beyond
    // them, while the date in the zsh file is far beyond.
    dir.write("home/.local/share/fish/fish_history", "- cmd: far-fish\n  when: 9300000000\n");
    ShellHistory history = ShellHistory::load(home);
    EXPECT_EQ(history.sources,
              (std::vector<std::string>{(home / ".zsh_history").string(), (home / ".bash_history").string(),
                                        (home / ".local/share/fish/fish_history").string()}));
    EXPECT_EQ(history.lastUse.at("brew"), at(1700000000));
    EXPECT_EQ(history.lastUse.at("recent-tool"), at(1800000000));
    EXPECT_EQ(history.lastUse.at("after"), at(1800000100));
    EXPECT_EQ(history.lastUse.at("near-zsh"), at(1700000000));
    // A clock that counts nanoseconds ends in 2262, one that counts microseconds much later: either the time
    // is held as it is, or it dates nothing.
    auto heldOrNone = [](std::optional<Date> date, std::int64_t seconds) {
        // Accepts a missing date or the exact second. A value that overflowed and wrapped would be
        // present but different, and so fail.
        return !date || std::chrono::duration_cast<std::chrono::seconds>(date->time_since_epoch()).count() == seconds;
    };
    for (auto [far, seconds] :
         {std::pair<const char*, std::int64_t>{"far-zsh", 99999999999}, {"far-fish", 9300000000}}) {
        // Losing the date must not lose the command: the name is expected even where lastUse has
        // no entry for it.
        EXPECT_TRUE(history.commands.count(far)) << far;
        auto found = history.lastUse.find(far);
        EXPECT_TRUE(
            heldOrNone(found == history.lastUse.end() ? std::nullopt : std::optional<Date>(found->second), seconds))
            << far;
    }
    // The same limit on the bash parser directly, without load, so the date of the line itself is
    // checked.
    auto later = ShellHistory::parseBash("#9300000000\nlater\n");
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].command, "later");
    EXPECT_TRUE(heldOrNone(later[0].date, 9300000000));
}

// Loading a big history gives the same names and dates as adding its lines one by one: thousands of names (the
// loader's table of names grows several times), names of 1 to 24 bytes that differ only in their last byte,
// names outside ASCII, the same name dated and undated, and a later date in a later file as well as an
// earlier one.
TEST(ShellHistory, LoadingCountsEveryNameAsAddingItsLinesDoes) {
    TempDir dir;
    fs::path home = dir / "home";
    std::vector<std::string> names = {"\U0001F680launch", "\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645", "git"};
    // The three names above shift the indexes by three: tool4 is names[7]. With the 48 names added
    // below, the list holds 3051.
    for (int i = 0; i < 3000; ++i) names.push_back("tool" + std::to_string(i));
    for (std::size_t size = 1; size <= 24; ++size)
        for (char last : {'a', 'b'}) names.push_back(std::string(size - 1, 'x') + last);
    std::string zsh, session, bash;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        // Each line names two tools, so a name turns up under different dates: tool4 appears as
        // the second tool at i = 1 and as the first at i = 7. The grep between them repeats on
        // every line.
        zsh += ": " + std::to_string(1700000000 + i) + ":0;sudo " + name + " --flag | grep x && " +
               names[(i * 7) % names.size()] + "\n";
        if (i % 3 == 0) zsh += name + " undated\n";
        // These dates are older than those in the zsh text although the session file is read after
        // it, so they must not win.
        if (i % 5 == 0) session += ": " + std::to_string(1600000000 + i) + ":0;" + name + "\n";
        // These dates are the newest, and every time is used up by the line after it. An
        // "only-undated-" line that follows therefore stays undated, as at i = 0, where both are
        // written.
        if (i % 7 == 0) bash += "#" + std::to_string(1800000000 + i) + "\n" + name + " later\n";
        if (i % 11 == 0) bash += "only-undated-" + name + "\n";
    }
    dir.write("home/.zsh_history", zsh);
    dir.write("home/.zsh_sessions/A.history", session);
    dir.write("home/.bash_history", bash);
    ShellHistory loaded = ShellHistory::load(home);

    ShellHistory added;
    // The texts are added in the order in which load reads the files, each through the parser for
    // its shell.
    added.add(ShellHistory::parseZsh(zsh));
    added.add(ShellHistory::parseZsh(session));
    added.add(ShellHistory::parseBash(bash));
    EXPECT_EQ(loaded.commands, added.commands);
    EXPECT_EQ(loaded.lastUse, added.lastUse);
    EXPECT_EQ(loaded.hasTimestamps, added.hasTimestamps);
    // Guards the comparisons above, which two empty histories would also pass.
    EXPECT_GT(loaded.commands.size(), 3000u);
    EXPECT_EQ(loaded.lastUse.at("tool4"), at(1800000007)); // names[7]: bash's date beats zsh's
    // The name outside ASCII has index 0, which every modulus divides, so it occurs in all three
    // files and bash's date must win. Looking it up also shows that its bytes came through
    // unchanged.
    EXPECT_EQ(loaded.lastUse.at(names[0]), at(1800000000));
    EXPECT_FALSE(loaded.lastUse.count("only-undated-" + names[0]));
    EXPECT_TRUE(loaded.commands.count("only-undated-" + names[0]));
}
