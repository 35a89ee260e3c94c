// `reason`, `extras`, `variants`, `tap` and `pin --native` for a cask as a user runs them: through the built
// binary over fake Homebrew, pipx, uv and MacPorts programs, in English and German, as text and as JSON.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "StatefulFakes.hpp"
#include "TestSupport.hpp"
#include "models/util/Text.hpp"
#include "models/BrindlewickJSON.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using json = nlohmann::json;
using Args = std::vector<std::string>;

namespace {

// Builds one formula entry as `brew info --json=v2` reports it, by plain concatenation: nothing is
// escaped, so a quote or backslash in a name or tap would break the JSON. `full_name` repeats the
// bare name even for a third-party tap, so "a" from me/tools stays "a". `onRequest` decides what
// `reason` has to change, and `pinned` stands for Homebrew's own pin.
std::string formula(const std::string& name, const std::string& tap, bool onRequest, bool pinned = false) {
    return R"({"name":")" + name + R"(","full_name":")" + name + R"(","tap":")" + tap +
           R"(","versions":{"stable":"1.0"},"pinned":)" + (pinned ? "true" : "false") +
           R"(,"installed":[{"version":"1.0","installed_on_request":)" + (onRequest ? "true" : "false") + "}]}";
}

// Seven formulae from one tap, more than the tap table names.
std::string bigTap() {
    // Every entry brings its own leading comma, so the result starts with ",{" and is valid only
    // when appended after an existing array element, as SetUp does after "b".
    std::string formulae;
    for (int i = 1; i <= 7; ++i) formulae += "," + formula("f" + std::to_string(i), "big/tap", true);
    return formulae;
}

// GoogleTest builds a new fixture for every TEST_F, so files and call logs do not carry over
// between tests. Within one test the logs add up over its runs, which is why the place of a "no
// calls yet" check matters.
struct EditTest : ::testing::Test {
    // Must stay the first member: the environment and the fake programs below are initialised from
    // it, and members are destroyed in reverse order, so it also outlives them.
    TempDir dir;
    std::map<std::string, std::string> environment = isolatedEnvironment(dir);
    FakeProgram brew{dir / "bin", "brew"};
    FakeProgram pipx{dir / "bin", "pipx"};
    FakeProgram uv{dir / "bin", "uv"};
    FakeProgram port{dir / "bin", "port"};

    // Sets up the installed state that the expected texts and counts below are derived from.
    // Changing one entry here usually shifts several expectations: one more package from me/tools,
    // for example, alters both the tap table and the reason for refusing to remove that tap.
    void SetUp() override {
        // The longest row of the variants table is 84 characters, more than a usual 80-column
        // terminal. A fixed width of 200 leaves room for the tables that are compared character by
        // character.
        environment["COLUMNS"] = "200";
        brew.on("--version", {"Homebrew 4.4.0\n"});
        // wget is the only formula that is a dependency and pinned; the others are on request and
        // unpinned. It is listed before jq on purpose of order: the tap table expects "brew:jq,
        // brew:wget", so the answer's order must not leak through.
        brew.on("info --json=v2 --installed --formula",
                {"{\"formulae\":[" + formula("wget", "homebrew/core", false, true) + "," +
                 formula("jq", "homebrew/core", true) + "," + formula("a", "me/tools", true) + "," +
                 formula("b", "me/tools", true) + bigTap() + "]}"});
        // Shares me/tools with the formulae a and b, so that tap has three installed packages of
        // two kinds.
        brew.on(
            "info --json=v2 --installed --cask",
            {R"({"casks":[{"token":"firefox","name":["Firefox"],"installed":"120.0","version":"120.0","tap":"me/tools"}]})"});
        // The last two entries leave out keys: other/empty has no name lists, and big/tap lacks
        // even `official`. Both must still be listed, with counts of 0. The order differs from the
        // expected table too, which puts homebrew/core first and the rest by name.
        brew.on(
            "tap-info --json --installed",
            {R"([{"name":"me/tools","official":false,"formula_names":["me/tools/a","me/tools/b"],"cask_tokens":["me/tools/firefox"]},
                     {"name":"homebrew/core","official":true,"remote":"https://github.com/Homebrew/homebrew-core","formula_names":["wget","jq"]},
                     {"name":"other/empty","official":false},{"name":"big/tap"}])"});
        pipx.on("--version", {"1.7.1\n"});
        // mkdocs carries one injected package, while black has no `injected_packages` key at all,
        // which must read as an empty list and not as an error.
        pipx.on("list --json",
                {R"({"venvs":{"mkdocs":{"metadata":{"main_package":{"package":"mkdocs","package_version":"1.6.0"},
                     "injected_packages":{"mkdocs-material":{"package":"mkdocs-material","package_version":"9.5"}}}},
                     "black":{"metadata":{"main_package":{"package":"black","package_version":"24.1"}}}}})"});
        uv.on("--version", {"uv 0.5.0\n"});
        // The `[with: …]` part is where the extras of ruff come from; its order, rich before
        // click, is the order `extras` prints.
        uv.on("tool list --show-paths --show-with",
              {"ruff v0.4.2 [with: rich, click] (/u/tools/ruff)\n- ruff (/u/bin/ruff)\n"});
        port.on("version", {"Version: 2.10.4\n"});
        // ffmpeg is active with +universal, the starting point for the variant changes below; zlib
        // has no active variant.
        port.on("-q installed", {"  ffmpeg @7.0_0+universal (active)\n  zlib @1.3_0 (active)\n"});
        port.on("-q echo requested", {"ffmpeg\nzlib\n"});
        // Covers the shapes a variant line can take here: `[+]` for a default, an indented
        // conflict line that belongs to the variant above it, a variant without a mark, and
        // "debug" without a description.
        port.on("-q variants ffmpeg", {"ffmpeg has the variants:\n   [+]universal: Build for multiple architectures\n"
                                       "     * conflicts with x11\n   x11: Enable X11 support\n   debug\n"});
        port.on("-q variants zlib", {"zlib has no variants.\n"});
    }
    RunResult run(const Args& arguments, const std::string& language = "en") {
        // Works on a copy, so a German run leaves the fixture's environment untouched and the next
        // run is English again unless it asks otherwise.
        auto env = environment;
        env["BRINDLEWICK_LANG"] = language;
        return runBinary(arguments, env);
    }
    // Runs a command that prints one JSON event per line and returns the last one, which holds the
    // exit code, closing line and summary. With no events it records a failure showing stderr and
    // returns null; indexing that null gives null again, so the caller's comparisons fail
    // normally. ASSERT_ macros are no option here, as they need a function returning void.
    json resultOf(const Args& arguments, const std::string& language = "en") {
        auto result = run(arguments, language);
        auto events = ndjsonEvents(result.out);
        EXPECT_FALSE(events.empty()) << result.err;
        return events.empty() ? json() : events.back();
    }
};

TEST_F(EditTest, ReasonMarksHomebrewPackages) {
    // Neither flag and both flags are the same usage error, since exactly one must be given. 64 is
    // the conventional EX_USAGE; a package that is not installed gives 1 instead.
    for (const Args& flags : {Args{}, Args{"--explicit", "--dependency"}}) {
        Args arguments{"reason", "brew:wget"};
        arguments.insert(arguments.end(), flags.begin(), flags.end());
        auto refused = run(arguments);
        EXPECT_EQ(refused.exitCode, 64);
        EXPECT_TRUE(text::startsWith(refused.err, "Error: Pass --explicit or --dependency.\n")) << refused.err;
    }
    EXPECT_TRUE(
        text::startsWith(run({"reason", "brew:wget"}, "de").err, "Error: --explicit oder --dependency angeben."));
    // Has to stay ahead of the runs below, which do query brew and would fill the log.
    EXPECT_TRUE(brew.calls().empty()) << "refused before any scan";

    // Only Homebrew is scanned: npm:typescript is not installed as far as `reason` knows. A package that is
    // not installed gets the one answer, before anything is planned for the others.
    for (const Args& arguments : {Args{"reason", "brew:nonexistent", "--explicit"},
                                  Args{"reason", "brew:wget", "brew:nonexistent", "--explicit", "--yes", "--json"}}) {
        // The second case has a valid wget, --yes and --json, and still nothing may happen to
        // wget: the error goes to stderr as plain text and stdout stays empty, without a JSON
        // event.
        auto missing = run(arguments);
        EXPECT_EQ(missing.exitCode, 1);
        EXPECT_EQ(missing.err, "Error: brew:nonexistent is not installed.\n");
        EXPECT_EQ(missing.out, "");
    }
    // Only the missing packages are named, in the order given, and wget is left out. Two names
    // also call for the German plural "sind".
    EXPECT_EQ(run({"reason", "brew:wget", "npm:typescript", "brew:gone", "--explicit"}, "de").err,
              "Error: npm:typescript, brew:gone sind nicht installiert.\n");
    EXPECT_TRUE(callsOf(brew, "tab").empty());

    // wget really needs the change, so without --yes the run stops with code 3, which the last
    // event repeats next to the message.
    auto unconfirmed = resultOf({"reason", "brew:wget", "--explicit", "--json"});
    EXPECT_EQ(unconfirmed["exitCode"], 3);
    EXPECT_EQ(unconfirmed["line"], "Confirmation required: pass --yes.");
    // jq and a are both on request, so --dependency changes both, with one brew command for each.
    // A dry run shows these commands without needing --yes.
    auto preview = run({"reason", "brew:jq", "brew:a", "--dependency", "--dry-run"});
    ASSERT_EQ(preview.exitCode, 0) << preview.err;
    EXPECT_TRUE(text::contains(preview.out, "Marking jq as a dependency (Clean Up may remove it)")) << preview.out;
    EXPECT_TRUE(text::contains(preview.out, "$ brew tab --no-installed-on-request jq")) << preview.out;
    EXPECT_TRUE(text::contains(preview.out, "$ brew tab --no-installed-on-request a")) << preview.out;

    // Mixes both outcomes: wget is a dependency and gets changed, jq is already on request and is
    // skipped with a reason. A skipped package does not turn the exit code into a failure.
    auto done = resultOf({"reason", "brew:wget", "brew:jq", "--explicit", "--json", "--yes"});
    EXPECT_EQ(done["exitCode"], 0);
    EXPECT_EQ(done["summary"]["action"], "edit");
    EXPECT_EQ(done["summary"]["succeeded"], json(Args{"brew:wget"}));
    EXPECT_EQ(done["summary"]["skipped"],
              BrindlewickJSON::parse(R"([{"packageId":"brew:jq","reason":"already installed on request"}])"));
    // Compares the whole log, so it also proves that the unconfirmed run and the dry run above
    // started no `brew tab`.
    EXPECT_EQ(callsOf(brew, "tab"), (std::vector<Args>{{"tab", "--installed-on-request", "wget"}}));

    // With nothing left to change no confirmation is asked for: the run ends with 0 although --yes
    // is missing.
    auto nothing = run({"reason", "brew:jq", "--explicit"}, "de");
    EXPECT_EQ(nothing.exitCode, 0) << nothing.err;
    EXPECT_TRUE(text::contains(nothing.out, "– brew:jq: bereits auf Wunsch installiert")) << nothing.out;
    EXPECT_EQ(resultOf({"reason", "brew:jq", "--explicit", "--json"})["line"], "Nothing to do.");
    // One malformed ID refuses the whole command, even though wget before it is valid and would
    // need no change for --dependency. The count below stays at the single call made earlier.
    auto malformed = run({"reason", "brew:wget", "oops", "--dependency"});
    EXPECT_EQ(malformed.exitCode, 64);
    EXPECT_TRUE(text::contains(malformed.err, "Invalid package ID “oops”")) << malformed.err;
    EXPECT_EQ(callsOf(brew, "tab").size(), 1u);
}

TEST_F(EditTest, ExtrasAreListedAndChanged) {
    EXPECT_EQ(run({"extras", "pipx:mkdocs"}).out, "mkdocs-material\n");
    EXPECT_EQ(run({"extras", "pipx:black"}).out, "pipx:black has no extra packages.\n");
    EXPECT_EQ(run({"extras", "pipx:black"}, "de").out, "pipx:black hat keine Zusatzpakete.\n");
    EXPECT_EQ(run({"extras", "pipx:black", "--json"}).out, "[]\n");
    EXPECT_EQ(run({"extras", "uv:ruff", "--json"}).out, "[\n  \"rich\",\n  \"click\"\n]\n");
    // The manager is judged before the package is looked up: typescript is not installed either,
    // yet the answer is the usage error 64 and not 1.
    auto npm = run({"extras", "npm:typescript"});
    EXPECT_EQ(npm.exitCode, 64);
    EXPECT_TRUE(text::startsWith(npm.err, "Error: Only pipx and uv tools have extra packages.")) << npm.err;
    EXPECT_TRUE(text::startsWith(run({"extras", "npm:typescript"}, "de").err,
                                 "Error: Nur pipx- und uv-Tools haben Zusatzpakete."));
    // An ID without a name is a usage error (64), whereas a well-formed ID of an absent package,
    // just below, gives 1.
    EXPECT_EQ(run({"extras", "pipx:"}).exitCode, 64);
    auto missing = run({"extras", "pipx:nothere"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "Error: pipx:nothere is not installed.\n");

    // For uv the change is one new install that repeats the full list: from rich and click, minus
    // click, plus tqdm, comes `--with rich --with tqdm`. Leaving rich out of the command would
    // lose it. The heading's minus is U+2212, not a hyphen.
    auto preview = run({"extras", "uv:ruff", "--add", "tqdm", "--remove", "click", "--dry-run"});
    ASSERT_EQ(preview.exitCode, 0) << preview.err;
    EXPECT_TRUE(text::contains(preview.out, "Extra packages of ruff: +tqdm \u2212click")) << preview.out;
    EXPECT_TRUE(text::contains(preview.out, "$ uv tool install ruff --with rich --with tqdm")) << preview.out;
    // Names are compared without regard to case, so "Rich" is the installed "rich" and the change
    // comes out empty.
    auto same = resultOf({"extras", "uv:ruff", "--add", "Rich", "--json"});
    EXPECT_EQ(same["line"], "Nothing to do.");
    EXPECT_EQ(same["summary"]["skipped"][0]["reason"], "nothing to change");

    // --add takes several values up to the next option. The name to remove is written with an
    // underscore but matches the installed mkdocs-material, since Python package names treat both
    // signs alike.
    auto changed =
        resultOf({"extras", "pipx:mkdocs", "--add", "a", "b", "--remove", "mkdocs_material", "--yes", "--json"});
    EXPECT_EQ(changed["exitCode"], 0);
    // pipx, unlike uv, gets separate commands: both additions go into one `inject`, and the
    // removal becomes an `uninject` that passes on the spelling the user typed.
    EXPECT_EQ(callsOf(pipx, "inject"), (std::vector<Args>{{"inject", "mkdocs", "a", "b"}}));
    EXPECT_EQ(callsOf(pipx, "uninject"), (std::vector<Args>{{"uninject", "mkdocs", "mkdocs_material"}}));
    auto german = run({"extras", "pipx:mkdocs", "--add", "c", "--json"}, "de");
    EXPECT_EQ(ndjsonEvents(german.out).back()["line"], "Bestätigung nötig: --yes angeben.");
}

TEST_F(EditTest, VariantsAreListedAndChanged) {
    auto brewID = run({"variants", "brew:wget"});
    EXPECT_EQ(brewID.exitCode, 64);
    EXPECT_TRUE(text::startsWith(brewID.err, "Error: Only MacPorts ports have variants.")) << brewID.err;
    EXPECT_TRUE(
        text::startsWith(run({"variants", "brew:wget"}, "de").err, "Error: Nur MacPorts-Ports haben Varianten."));
    EXPECT_EQ(run({"variants", "port:"}).exitCode, 64);
    // A change is a sign and a variant name of letters, digits and underscores, nothing else.
    for (const Args& set : {Args{"--set", "nonfree"}, Args{"--set", "+"}, Args{"--set=+a b"}, Args{"--set=-"},
                            Args{"--set=+--prefix=/tmp"}}) {
        Args arguments{"variants", "port:ffmpeg"};
        arguments.insert(arguments.end(), set.begin(), set.end());
        // Each value breaks the rule in its own way: "nonfree" has no sign, "+" and "-" have no
        // name, "+a b" contains a space, and the last one would carry dashes, "=" and a path
        // towards port.
        auto refused = run(arguments);
        EXPECT_EQ(refused.exitCode, 64) << set.back();
        EXPECT_TRUE(text::startsWith(refused.err, "Error: Write variants as +name or -name.")) << refused.err;
    }
    EXPECT_TRUE(text::startsWith(run({"variants", "port:ffmpeg", "--set", "x"}, "de").err,
                                 "Error: Varianten als +name oder -name schreiben."));
    // Holds only because the runs so far were refused on their arguments alone; the listing below
    // is the first to query port.
    EXPECT_TRUE(port.calls().empty());

    // The first column keeps one place for the sign, so inactive variants start with a space. The
    // conflict is folded into the description, and the row for debug ends after the name, without
    // padding for its empty cells.
    EXPECT_EQ(run({"variants", "port:ffmpeg"}).out,
              "VARIANT      STATUS            DESCRIPTION\n"
              "+universal   active, default   Build for multiple architectures (conflicts with x11)\n"
              " x11                           Enable X11 support\n"
              " debug\n");
    EXPECT_TRUE(text::contains(
        run({"variants", "port:ffmpeg"}, "de").out,
        "+universal   aktiv, Standard   Build for multiple architectures (verträgt sich nicht mit x11)\n"));
    // JSON keeps apart what the table merges: the conflicts are a list of their own, and default
    // and active are two separate flags.
    auto document = BrindlewickJSON::parse(run({"variants", "port:ffmpeg", "--json"}).out);
    EXPECT_EQ(document["packageId"], "port:ffmpeg");
    EXPECT_EQ(document["variants"][0],
              BrindlewickJSON::parse(R"({"name":"universal","description":"Build for multiple architectures",
        "isDefault":true,"isActive":true,"conflicts":["x11"]})"));
    EXPECT_EQ(run({"variants", "port:zlib"}).out, "zlib has no variants.\n");
    EXPECT_EQ(run({"variants", "port:zlib", "--json"}).out,
              "{\n  \"name\": \"zlib\",\n  \"packageId\": \"port:zlib\",\n  \"variants\": []\n}\n");
    auto missing = run({"variants", "port:nothere"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "Error: port:nothere is not installed.\n");

    // A variant to remove is written as MacPorts writes it, "-name", also as a plain word after --set.
    for (const Args& set : {Args{"--set", "+x11", "--set=-debug"}, Args{"--set", "+x11", "-debug"},
                            Args{"--set", "-debug", "+x11"}, Args{"--set", "+x11", "--set", "-debug"}}) {
        Args arguments{"variants", "port:ffmpeg"};
        arguments.insert(arguments.end(), set.begin(), set.end());
        arguments.push_back("--dry-run");
        // All four spellings must give the same plan. From the active +universal, adding x11 and
        // dropping debug leaves +universal+x11 in the heading. The command also repeats the
        // untouched +universal, and passes -debug on although debug was not active.
        auto preview = run(arguments);
        ASSERT_EQ(preview.exitCode, 0) << text::join(set, " ") << "\n" << preview.err;
        EXPECT_TRUE(text::contains(preview.out, "Rebuilding ffmpeg with +universal+x11")) << preview.out;
        EXPECT_TRUE(text::contains(preview.out, "$ port upgrade --enforce-variants ffmpeg +universal +x11 -debug"))
            << preview.out;
    }
    // The example of the command's help, and an option after the values still counts as an option.
    auto example = run({"variants", "port:ffmpeg", "--set", "+universal", "-x11", "--dry-run"});
    EXPECT_EQ(example.exitCode, 0) << example.err;
    EXPECT_TRUE(text::contains(run({"variants", "--help"}).out,
                               "brindlewick variants port:ffmpeg --set +nonfree -x11 --dry-run"));
    // Outside --set the word is parsed as an option, and an unknown one is a usage error.
    auto unknown = run({"variants", "port:ffmpeg", "-x11"});
    EXPECT_EQ(unknown.exitCode, 64) << "without --set a dash word is no value";
    EXPECT_EQ(resultOf({"variants", "port:ffmpeg", "--set", "+universal", "--json"})["summary"]["skipped"][0]["reason"],
              "these variants are already active");
    // The only confirmed change in this test, so the log below holds exactly one upgrade; the dry
    // runs and the skipped request added none.
    auto rebuilt = resultOf({"variants", "port:ffmpeg", "--set", "+x11", "--yes", "--json"});
    EXPECT_EQ(rebuilt["exitCode"], 0);
    EXPECT_EQ(callsOf(port, "upgrade"),
              (std::vector<Args>{{"upgrade", "--enforce-variants", "ffmpeg", "+universal", "+x11"}}));
}

TEST_F(EditTest, TapsAreListedAddedAndRemoved) {
    // FORMULAE and CASKS count what the tap offers according to tap-info, while the last column
    // counts installed packages. That is how big/tap shows 0 formulae and 7 installed. After five
    // names the list is cut with "…", but the number in front stays the full count.
    std::string table =
        "TAP                        FORMULAE   CASKS   INSTALLED FROM IT\n"
        "homebrew/core (built in)          2       0   2: brew:jq, brew:wget\n"
        "big/tap                           0       0   7: brew:f1, brew:f2, brew:f3, brew:f4, brew:f5 …\n"
        "me/tools                          2       1   3: brew:a, brew:b, cask:firefox\n"
        "other/empty                       0       0   –\n";
    EXPECT_EQ(run({"tap"}).out, table);
    EXPECT_EQ(run({"tap", "list"}).out, table);
    // The first column is as wide as its longest entry plus three spaces: "homebrew/core (built
    // in)" has 24 characters and gives 27, "homebrew/core (fest)" has 20 and gives 23. A changed
    // translation therefore moves the header.
    EXPECT_TRUE(text::startsWith(run({"tap"}, "de").out, "TAP                    FORMELN   CASKS   DARAUS INSTALLIERT\n"
                                                         "homebrew/core (fest)"));
    auto compact = run({"tap", "list", "--json", "--compact"});
    auto taps = BrindlewickJSON::parse(compact.out);
    EXPECT_EQ(text::splitLines(compact.out).size(), 1u);
    ASSERT_EQ(taps.size(), 4u);
    EXPECT_EQ(taps[0], BrindlewickJSON::parse(R"({"name":"homebrew/core","official":true,"builtIn":true,
        "remote":"https://github.com/Homebrew/homebrew-core","formulaCount":2,"caskCount":0,
        "installedPackages":["brew:jq","brew:wget"]})"));

    // One name has no slash and the other has two; a tap needs exactly one, between two names.
    for (const auto& name : {"homebrew", "a/b/c"}) {
        auto refused = run({"tap", "add", name});
        EXPECT_EQ(refused.exitCode, 64);
        EXPECT_TRUE(text::startsWith(refused.err, "Error: A tap is written user/repo.")) << refused.err;
    }
    EXPECT_TRUE(text::startsWith(run({"tap", "add", "x"}, "de").err, "Error: Ein Tap heißt user/repo."));
    // The word begins with dashes, so it must not be accepted as the address. Only failure is
    // required here, not a particular code or text.
    auto badURL = run({"tap", "add", "me/other", "--upload-pack=touch /tmp/x"});
    EXPECT_NE(badURL.exitCode, 0);
    auto fileURL = run({"tap", "add", "me/other", "file:///etc"});
    EXPECT_EQ(fileURL.exitCode, 64);
    EXPECT_TRUE(text::startsWith(fileURL.err, "Error: “file:///etc” is not a valid address")) << fileURL.err;

    auto unconfirmed = resultOf({"tap", "add", "homebrew/cask-fonts", "--json"});
    EXPECT_EQ(unconfirmed["exitCode"], 3);
    // A new tap goes to brew in the spelling typed, capitals included.
    auto preview = run({"tap", "add", "Me/Other", "https://git.example.com/me/homebrew-other.git", "--dry-run"});
    EXPECT_TRUE(text::contains(preview.out, "$ brew tap Me/Other https://git.example.com/me/homebrew-other.git"))
        << preview.out;
    // Finding out whether a tap is already there ignores case: ME/TOOLS is the tapped me/tools.
    EXPECT_EQ(resultOf({"tap", "add", "ME/TOOLS", "--json"})["summary"]["skipped"][0]["reason"], "already tapped");
    // An empty part between two slashes does not end as the usage error that a/b/c gets, but as a
    // skipped entry with its own reason.
    EXPECT_EQ(resultOf({"tap", "add", "user//repo", "--json"})["summary"]["skipped"][0]["reason"],
              "“user//repo” is not a valid tap");

    // homebrew/core has two installed packages as well, yet the reason given is that it is built
    // in, so that check takes precedence. me/tools counts its formulae and its cask together: 2 +
    // 1 = 3.
    const std::pair<const char*, const char*> refusals[] = {
        {"homebrew/core", "built into Homebrew – cannot be removed"},
        {"me/tools", "3 installed package(s) come from it: brew:a, brew:b, cask:firefox"},
    };
    for (const auto& [name, reason] : refusals) {
        // A refused removal counts as skipped, so it ends with 0 and needs no --yes.
        auto result = resultOf({"tap", "remove", name, "--json"});
        EXPECT_EQ(result["exitCode"], 0);
        EXPECT_EQ(result["line"], "Nothing to do.");
        EXPECT_EQ(result["summary"]["skipped"][0]["reason"], reason);
    }
    // A tap that is not there is an error naming it, as for a package that is not installed.
    for (const Args& arguments : {Args{"tap", "remove", "x/y"}, Args{"tap", "remove", "x/y", "--yes", "--json"}}) {
        auto missing = run(arguments);
        EXPECT_EQ(missing.exitCode, 1);
        EXPECT_EQ(missing.err, "Error: x/y is not tapped.\n");
        EXPECT_EQ(missing.out, "");
    }
    EXPECT_EQ(run({"tap", "remove", "no/such"}, "de").err, "Error: no/such ist nicht eingebunden.\n");
    // other/empty is the one tap that may go: it is not built in and nothing installed comes from
    // it. The name is matched without regard to case, and brew receives it as listed, not as
    // typed.
    auto removed = resultOf({"tap", "remove", "Other/Empty", "--yes", "--json"});
    EXPECT_EQ(removed["exitCode"], 0);
    EXPECT_EQ(callsOf(brew, "untap"), (std::vector<Args>{{"untap", "other/empty"}}));
    // None of the additions above may have run: they were refused, unconfirmed, a dry run or
    // skipped. The many `tap-info` queries do not count, as they are a different subcommand.
    EXPECT_TRUE(callsOf(brew, "tap").empty());
}

// An address whose host (or user) begins with "-" would reach ssh, which git runs with it, as an option:
// refused before Homebrew sees it, whatever its scheme.
TEST_F(EditTest, ATapAddressWhoseHostBeginsWithADashNeverReachesBrew) {
    // Covers three URL schemes, a user name that begins with the dash, and the scp-like form
    // git@host:path without a scheme. The loop variable is a std::string because the expected
    // message is put together with +.
    for (const std::string url :
         {"ssh://-oProxyCommand=touch%20x/y", "git+ssh://-oProxyCommand=touch%20x/y", "https://-oProxyCommand=x/y",
          "ssh://-oProxyCommand=x@host/y", "git@-oProxyCommand=x:y"}) {
        // "--" ends the options, so the address reaches the command's own check instead of the
        // option parser, and --yes removes the confirmation that would otherwise stop the run as
        // well.
        auto refused = run({"tap", "add", "--yes", "me/other", "--", url});
        EXPECT_EQ(refused.exitCode, 64) << url << "\n" << refused.out << refused.err;
        EXPECT_TRUE(text::startsWith(refused.err, "Error: “" + url + "” is not a valid address")) << refused.err;
    }
    // Looks at the subcommand alone, so queries such as tap-info would be allowed; only `brew tap`
    // itself must be absent.
    for (const auto& call : brew.calls()) EXPECT_NE(call.front(), "tap") << text::join(call, " ");
}

TEST_F(EditTest, NativePinOfACaskIsSkipped) {
    // A cask is skipped with a reason and code 0, without --yes, because no command is left to
    // run.
    auto cask = resultOf({"pin", "--native", "cask:firefox", "--json"});
    EXPECT_EQ(cask["exitCode"], 0);
    EXPECT_EQ(cask["summary"]["skipped"][0]["reason"], "Homebrew cannot pin casks – use a Brindlewick pin");
    // Here manager and name are two words, which must mean the same package as cask:firefox.
    auto german = resultOf({"unpin", "--native", "cask", "firefox", "--json"}, "de");
    EXPECT_EQ(german["summary"]["skipped"][0]["reason"],
              "Homebrew kann Casks nicht pinnen – einen Brindlewick-Pin verwenden");
    EXPECT_TRUE(callsOf(brew, "pin").empty());
    EXPECT_TRUE(callsOf(brew, "unpin").empty());
    // The counterpart with a formula: wget is pinned in the fixture, so this request does reach
    // brew, as its bare name without the manager.
    EXPECT_EQ(resultOf({"unpin", "--native", "brew:wget", "--yes", "--json"})["exitCode"], 0);
    EXPECT_EQ(callsOf(brew, "unpin"), (std::vector<Args>{{"unpin", "wget"}}));
}

// Homebrew's own pin is released only with --native: a plain `unpin` says so with the command that does it.
// A formula pinned nowhere is still "was not pinned".
TEST_F(EditTest, UnpinOfHomebrewsOwnPinNamesNative) {
    const std::pair<std::string, std::string> cases[] = {
        {"en", "Error: brew:wget has no Brindlewick pin; it is pinned in Homebrew itself: brindlewick unpin "
               "brew:wget --native\n"},
        {"de", "Error: brew:wget hat keinen Brindlewick-Pin; es ist in Homebrew selbst gepinnt: brindlewick unpin "
               "brew:wget --native\n"},
    };
    for (const auto& [language, err] : cases) {
        // wget is the one formula the fixture reports as pinned by Homebrew. The hint is an error
        // with code 1 on stderr, and the check after the loop shows that brew was not asked to
        // unpin anything.
        auto result = run({"unpin", "brew:wget"}, language);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, err);
        EXPECT_EQ(result.out, "");
    }
    EXPECT_EQ(run({"unpin", "brew:jq"}).err, "Error: brew:jq was not pinned\n");
    EXPECT_TRUE(callsOf(brew, "unpin").empty());
}

// One package per command: two IDs are said to be two packages, not an unknown manager.
TEST_F(EditTest, PinTakesOnePackage) {
    // Each case holds the arguments, the language and the start of the expected error. curl and
    // git are not installed in the fixture, yet the answer is 64 and not 1, so the words are
    // counted before any package is looked up.
    const std::tuple<Args, std::string, std::string> cases[] = {
        {{"pin", "brew:curl", "brew:git"},
         "en",
         "Error: One package at a time: “brew:curl”, “brew:git” are 2 packages. Pass one package, e.g. brew:wget.\n"},
        {{"unpin", "brew:curl", "brew:git", "brew:jq"},
         "de",
         "Error: Ein Paket auf einmal: „brew:curl“, „brew:git“, „brew:jq“ sind 3 Pakete. Ein Paket angeben, z. B. "
         "brew:wget.\n"},
        // A first word holding a colon is a package ID, never a manager: what follows is another package.
        {{"pin", "brew:curl", "git"},
         "en",
         "Error: One package at a time: “brew:curl”, “git” are 2 packages. Pass one package, e.g. brew:wget.\n"},
        {{"pin", "brew:curl", "brew", "git"},
         "en",
         "Error: One package at a time: “brew:curl”, “brew git” are 2 packages. Pass one package, e.g. "
         "brew:wget.\n"},
        {{"unpin", "brew:curl", "git"},
         "de",
         "Error: Ein Paket auf einmal: „brew:curl“, „git“ sind 2 Pakete. Ein Paket angeben, z. B. brew:wget.\n"},
        {{"unpin", "brew:curl", "brew", "git"},
         "en",
         "Error: One package at a time: “brew:curl”, “brew git” are 2 packages. Pass one package, e.g. "
         "brew:wget.\n"},
    };
    for (const auto& [arguments, language, err] : cases) {
        auto result = run(arguments, language);
        EXPECT_EQ(result.exitCode, 64) << text::join(arguments, " ");
        // Only the beginning is compared, so further text may follow the message.
        EXPECT_TRUE(text::startsWith(result.err, err)) << result.err;
    }
    // A manager and a name stay one package.
    EXPECT_EQ(run({"pin", "brew", "jq"}).out, "📌 Pinned brew:jq\n");
    // The help says the same: one package, never a list of them.
    for (const char* command : {"pin", "unpin"}) {
        auto help = run({command, "--help"});
        EXPECT_TRUE(text::contains(help.out, std::string("Usage: brindlewick ") + command + " [OPTIONS] package\n"))
            << help.out;
        EXPECT_TRUE(text::contains(help.out, "  package TEXT                Package ID (brew:wget) – or manager and "
                                             "name (brew wget).\n"))
            << help.out;
        EXPECT_FALSE(text::contains(help.out, "package...")) << help.out;
    }
}

} // namespace
