/*
 * Checks how programs installed by go are recognised from their build information, compared with
 * the newest module versions, searched, reinstalled and moved to the Trash. The parsers are tested
 * on handwritten output first; the scan and search tests then run a fake go that answers fixed
 * command lines. A scan asks go for its folders, reads the build information of the programs there
 * and finally queries the newest versions of the released modules. If only that last step fails,
 * the programs found so far are kept and reported together with a warning. The final test repeats
 * the path with a real go and a local module proxy.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "../FakeManager.hpp"
#include "../RealManagers.hpp"
#include "core/adapters/ecosystems/GoAdapter.hpp"
#include "core/adapters/ManagerEnvironment.hpp"
#include "core/adapters/PartialScan.hpp"
#include "core/process/ProcessRunner.hpp"
#include "core/util/TrashDestination.hpp"
#include "models/DetailSection.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKind.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {
namespace {

using testing::FakeManager;
using testing::TempDir;
using Args = std::vector<std::string>;
namespace fs = std::filesystem;

TEST(GoFolder, GobinThenFirstGopathThenHome) {
    // The text is what go env prints for GOBIN and GOPATH, one line each. GOBIN wins and is used
    // as it is, with the blanks around it trimmed.
    EXPECT_EQ(GoAdapter::binDirectory(" /gobin \t\n/gp\n", "/h"), fs::path("/gobin"));
    // With an empty first line the GOPATH list decides: its empty first entry is skipped, /a is
    // taken and bin is appended.
    EXPECT_EQ(GoAdapter::binDirectory("\n:/a:/b\n", "/h"), fs::path("/a/bin"));
    // With both values empty the folder is go/bin in the home folder, and output without any lines
    // leads to the same place.
    EXPECT_EQ(GoAdapter::binDirectory("\n\n", "/h"), fs::path("/h/go/bin"));
    EXPECT_EQ(GoAdapter::binDirectory("", "/h"), fs::path("/h/go/bin"));
}

TEST(GoBuildInfo, RecordsBecomeProgramsWithTheirModules) {
    // A line without a tab that has the form of path and Go version opens a record, and the tabbed
    // lines after it belong to that program. The stray line belongs to none. The first arrow
    // follows the mod line and replaces the main module; the second follows a dep line and must
    // not overwrite that. The last record has carriage returns and a trailing tab, which must not
    // end up in its values.
    std::string output = "stray line\n"
                         "/go/bin/zeta: go1.22.1\n"
                         "\tpath\texample.com/zeta/cmd/zeta\n"
                         "\tmod\texample.com/zeta\tv1.2.0\th1:abc=\n"
                         "\t=>\texample.com/fork\tv1.2.1\n"
                         "\tdep\ta\tv1\n\tdep\tb\tv1\n\tdep\tc\tv1\n"
                         "\t=>\tlate\tv0\n"
                         "\tbuild\t-compiler=gc\n"
                         "/go/bin/Alpha: go1.21.0\n"
                         "\tpath\tcommand-line-arguments\n"
                         "\tmod\texample.com/alpha\tv9.9.9\n"
                         "/go/bin/mid: go1.21.0\n"
                         "\tpath\texample.com/mid\n"
                         "\tmod\texample.com/mid\n"
                         "/go/bin/dup: go1.21.0\n"
                         "\tpath\texample.com/zeta/cmd/zeta\n"
                         "/go/bin/dev: go1.21.0\r\n"
                         "\tpath\texample.com/dev\r\n"
                         "\tmod\texample.com/dev\t(devel)\t\r\n";
    // The false comes back as requiresPrivileges being true on the packages.
    auto packages = GoAdapter::parse(output, false);
    // Five records give four packages, because dup has the same package path as zeta and the first
    // one stays. The result is sorted by name and does not follow the output.
    ASSERT_EQ(packages.size(), 4u);
    // Go records command-line-arguments for a program built from single files. That is no path to
    // install from, so the file itself becomes the identifier, there is no homepage, and the
    // program is a local build despite its version v9.9.9.
    EXPECT_EQ(packages[0].identifier(), "/go/bin/Alpha");
    EXPECT_EQ(packages[0].homepage, std::nullopt);
    EXPECT_EQ(packages[0].metadata.at("localBuild"), "true");
    EXPECT_EQ(packages[1].identifier(), "example.com/dev");
    EXPECT_EQ(packages[1].metadata.at("localBuild"), "true");
    EXPECT_EQ(packages[2].identifier(), "example.com/mid");
    // A mod line without a version is treated like (devel), and no module is recorded that could
    // be queried later.
    EXPECT_EQ(packages[2].installedVersion, "(devel)");
    EXPECT_EQ(packages[2].metadata.count("module"), 0u);
    const auto& zeta = packages[3];
    EXPECT_EQ(zeta.id(), "go:example.com/zeta/cmd/zeta");
    EXPECT_EQ(zeta.name, "zeta");
    EXPECT_EQ(zeta.installedVersion, "v1.2.0");
    EXPECT_EQ(zeta.homepage, "https://pkg.go.dev/example.com/zeta/cmd/zeta");
    EXPECT_TRUE(zeta.requiresPrivileges);
    // The dependencies are only counted: the list stays empty while the metadata holds the number
    // 3.
    EXPECT_EQ(zeta.dependencies, std::vector<std::string>{});
    EXPECT_EQ(zeta.metadata, (std::map<std::string, std::string>{{"path", "/go/bin/zeta"},
                                                                 {"goVersion", "go1.22.1"},
                                                                 {"dependencies", "3"},
                                                                 {"module", "example.com/zeta"},
                                                                 {"replacedBy", "example.com/fork"}}));
    EXPECT_TRUE(GoAdapter::isRelease(zeta));
    EXPECT_FALSE(GoAdapter::isRelease(packages[1]));
}

TEST(GoJSON, ObjectStreamAndNewestVersions) {
    using Latest = std::map<std::string, std::string>;
    // Values one after another, with or without blanks between them; braces in strings are text.
    const std::pair<const char*, Latest> streams[] = {
        {"", {}},
        {" \n\t", {}},
        {R"({"Path":"a","Version":"v1"})", {{"a", "v1"}}},
        {"{\"Path\":\"a\",\"Version\":\"v1\"}{\"Path\":\"b\",\"Version\":\"v2\"}\n", {{"a", "v1"}, {"b", "v2"}}},
        {R"({"Path":"}{\"","Version":"v1"}
           {"Path":"b","Version":"v2","Extra":{"x":[1,{"y":"}"}]}})",
         {{"}{\"", "v1"}, {"b", "v2"}}},
        // A value of another shape is no module.
        {R"([{"Path":"a","Version":"v1"}] "text" 7 {"Path":"b","Version":"v2"})", {{"b", "v2"}}},
    };
    // Blanks between values are optional, and empty output is a valid stream without modules.
    // Values that are no objects are skipped here without losing the ones after them.
    for (const auto& [output, expected] : streams) EXPECT_EQ(GoAdapter::parseLatest(output), expected) << output;
    // Output that is not JSON is go's error, whatever came before it.
    for (const char* malformed : {R"({"Path":"a","Version":"v1"} {"Path":)", "{\"open\":1", R"({"a":1}})", "not json",
                                  R"({"a":1} ,)", "{\"a\":\"\xff\"}"}) {
        // Both parsers must reject the whole output, even where a complete value came first. The
        // samples cover a value broken off, a surplus brace, a stray comma, plain text and a byte
        // that is not valid UTF-8.
        EXPECT_THROW(GoAdapter::parseLatest(malformed), DecodingError) << malformed;
        EXPECT_THROW(GoAdapter::parseVersions(malformed, std::nullopt), DecodingError) << malformed;
    }
    auto latest = GoAdapter::parseLatest(R"({"Path":"a","Version":"v1"} {"Path":"b","Version":"v2","Error":{"Err":"x"}}
        {"Path":"c","Version":"latest"} {"Version":"v3"} {"Path":"a","Version":"v1.1"} {"Path":"d","Version":7})");
    // Only a is left, with the later of its two answers. b has an error next to its version,
    // latest is no version, one object has no path, and the version of d is a number instead of
    // text.
    EXPECT_EQ(latest, (std::map<std::string, std::string>{{"a", "v1.1"}}));
}

TEST(GoSearchNames, ModuleCandidatesAndVersions) {
    // Blanks and the version suffix are dropped, then the path is shortened from the end, longest
    // candidate first. It stops at two parts, since golang.org alone is no candidate.
    EXPECT_EQ(GoAdapter::moduleCandidates(" golang.org/x/tools/gopls@v0.15 "),
              (Args{"golang.org/x/tools/gopls", "golang.org/x/tools", "golang.org/x"}));
    // These have no dot in the first part, nothing after the host, a blank inside, or no text at
    // all, so there is nothing to ask go about.
    for (const char* none : {"tools/gopls", "golang.org", "golang.org/x y", ""})
        EXPECT_TRUE(GoAdapter::moduleCandidates(none).empty()) << none;
    // Go versions start with v, so a bare number gets one, but it is not doubled, and an empty
    // version stays empty.
    EXPECT_EQ(GoAdapter::goVersion("1.4.0"), "v1.4.0");
    EXPECT_EQ(GoAdapter::goVersion("v1.4.0"), "v1.4.0");
    EXPECT_EQ(GoAdapter::goVersion(""), "");

    auto catalog =
        GoAdapter::parseVersions(R"({"Path":"m","Version":"v1.2.0","Versions":["v1.0.0","v1.1.0"]})", "v1.1.0");
    ASSERT_EQ(catalog.versions.size(), 3u);
    // The newest version is missing from the Versions list and is added at the end, which makes
    // three. The order is oldest first.
    EXPECT_EQ(catalog.versions[2].version, "v1.2.0");
    EXPECT_TRUE(catalog.versions[1].isInstalled && catalog.versions[1].isActive);
    EXPECT_FALSE(catalog.versions[0].isInstalled);
    EXPECT_EQ(catalog.latest, "v1.2.0");
    auto failed = GoAdapter::parseVersions(R"({"Path":"m","Error":{"Err":"not found"}})", std::nullopt);
    EXPECT_TRUE(failed.versions.empty());
    // Go's error for the module becomes the note of an empty catalog, while empty output below
    // gives no note.
    EXPECT_EQ(failed.note, "not found");
    EXPECT_FALSE(GoAdapter::parseVersions("", std::nullopt).note);
}

// The default version is the one the reinstall command is expected to name.
ManagedPackage program(const std::string& identifier, std::map<std::string, std::string> metadata,
                       std::string version = "v0.15.2") {
    return ManagedPackage(ManagerKind::go, identifier, std::nullopt, version, std::nullopt, false,
                          ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::explicit_,
                          std::vector<std::string>{}, std::nullopt, std::nullopt, std::nullopt, false,
                          std::move(metadata));
}

TEST(GoArguments, InstallUpdateReinstallAndTrash) {
    L10n::setOverride(AppLanguage::en);
    GoAdapter adapter;
    auto gopls =
        program("golang.org/x/tools/gopls",
                {{"module", "golang.org/x/tools/gopls"}, {"path", "/go/bin/gopls"}, {"binDirectory", "/go/bin"}});
    auto local =
        program("example.com/dev", {{"localBuild", "true"}, {"path", "/go/bin/dev"}, {"binDirectory", "/go/bin"}});
    // Each program gets its own command, because go install accepts several packages only if they
    // belong to the same module at the same version.
    EXPECT_EQ(
        wordsOf(adapter.updateArguments({gopls, local})),
        (std::vector<Args>{{"install", "golang.org/x/tools/gopls@latest"}, {"install", "example.com/dev@latest"}}));
    Packfile::Entry entry{ManagerKind::go, "example.com/t", "t", "1.4.0", std::nullopt};
    EXPECT_EQ(adapter.installArguments(entry, true), (Args{"install", "example.com/t@v1.4.0"}));
    EXPECT_EQ(adapter.installArguments(entry, false), (Args{"install", "example.com/t@latest"}));
    // A version already in the identifier wins over the entry's 1.4.0. Appending another would
    // give a path with two versions, which go rejects.
    entry.identifier = "example.com/t@v0.1.0";
    EXPECT_EQ(adapter.installArguments(entry, true), (Args{"install", "example.com/t@v0.1.0"}));
    EXPECT_EQ(adapter.switchVersionArguments(gopls, "0.9.1"), (Args{"install", "golang.org/x/tools/gopls@v0.9.1"}));
    // Reinstalling names the installed version, so it does not update on the way. A local build
    // has no release to fetch and gets no command.
    EXPECT_EQ(adapter.reinstallArguments(gopls), (Args{"install", "golang.org/x/tools/gopls@v0.15.2"}));
    EXPECT_EQ(adapter.reinstallArguments(local), std::nullopt);
    EXPECT_TRUE(adapter.cleanupArguments(true).empty());
    EXPECT_EQ(wordsOf(adapter.cleanupArguments(false)), (std::vector<Args>{{"clean", "-cache"}}));
    // Go does not remove the program here: mv takes it to the Trash. The words from
    // uninstallArguments are therefore meant for mv and must be run with this executable.
    EXPECT_EQ(adapter.uninstallExecutable("/usr/bin/go"), fs::path("/bin/mv"));
    EXPECT_EQ(adapter.updateBlockReason(local), "built from a local checkout – rebuild it there");
    EXPECT_FALSE(adapter.updateBlockReason(gopls));
    // The command is the file name of the recorded path.
    EXPECT_EQ(adapter.usageHints(gopls, "/x").commands, Args{"gopls"});

    // Only a program directly inside the folder the scan found is moved away.
    EXPECT_FALSE(adapter.uninstallBlockReason(gopls));
    // Each set of metadata breaks one condition. The fourth begins with /go/bin as text, but its
    // two parent steps lead from /go/bin to the root and then to /etc/passwd, so comparing the
    // start of the path would not be enough.
    for (const auto& metadata : std::vector<std::map<std::string, std::string>>{
             {{"binDirectory", "/go/bin"}},                          // the identifier is no file path
             {{"path", "go/bin/gopls"}, {"binDirectory", "go/bin"}}, // relative
             {{"path", "/etc/passwd"}, {"binDirectory", "/go/bin"}}, // elsewhere
             {{"path", "/go/bin/../../etc/passwd"}, {"binDirectory", "/go/bin"}},
             {{"path", "/go/bin/gopls"}}}) { // no folder known
        auto reason = adapter.uninstallBlockReason(program("golang.org/x/tools/gopls", metadata));
        // The map is sorted by key, so the message shows the folder, or the path where no folder
        // is given.
        EXPECT_TRUE(reason) << metadata.begin()->second;
    }

    TempDir dir;
    fs::path home = dir / "home";
    fs::create_directories(home / ".Trash");
    // A fixed time makes the dated name below predictable.
    Date now = std::chrono::sys_days(std::chrono::year(2024) / 5 / 6) + std::chrono::hours(7) + std::chrono::minutes(8);
    EXPECT_EQ(TrashDestination::path("/go/bin/gopls", now, home), home / ".Trash/gopls");
    // Once the name is taken in the Trash, the next path must differ, or the move would meet an
    // existing file.
    dir.write("home/.Trash/gopls", "");
    dir.write("home/.Trash/tool.tar.gz", "");
    fs::path dated = TrashDestination::path("/go/bin/gopls", now, home);
    // The prefix stops before the last digit of the day, because 07:08 on 6 May in UTC can still
    // be 5 May in the local time zone.
    EXPECT_TRUE(text::startsWith(dated.filename().string(), "gopls 2024-05-0")) << dated;
    // The date goes before the extension, so the file keeps its type.
    EXPECT_TRUE(text::endsWith(TrashDestination::path("/x/tool.tar.gz", now, home).string(), ".gz"));
    auto arguments = adapter.uninstallArguments(gopls, false);
    ASSERT_EQ(arguments.size(), 3u);
    // This option keeps mv from overwriting a file that has appeared at the target since the path
    // was chosen.
    EXPECT_EQ(arguments[0], "-n");
    EXPECT_EQ(arguments[1], "/go/bin/gopls");
    // Only the folder's name is checked, because this call uses the home folder of whoever runs
    // the test.
    EXPECT_EQ(fs::path(arguments[2]).parent_path().filename(), ".Trash");
}

// A fake go that fails whenever it runs in a folder with a go.mod, and logs where it ran.
struct FakeGo {
    // Must be declared before the fake program, which is built inside this folder: members are
    // initialised in the order of their declaration.
    TempDir dir;
    FakeManager go{dir, "go"};
    // The parameter is the response to the newest-version query. The others stay the same, so a
    // test varies just this step.
    explicit FakeGo(testing::FakeResponse list = {R"({"Path":"golang.org/x/tools/gopls","Version":"v0.16.0"})"}) {
        // Runs before every answer. The check for go.mod looks at the folder of the call, and the
        // log lets a test see where go was started. The path of the log is quoted because it
        // becomes part of a shell script.
        go.program.prelude("if [ -e go.mod ]; then echo 'ran in a module' >&2; exit 9; fi\npwd >> " +
                           brindlewick::shellQuote((dir / "folders").string()) + "\n");
        fs::create_directories(dir / "gobin");
        // This folder becomes the current one below, so a call that simply inherits it ends with
        // exit code 9.
        dir.write("go.mod", "module user/project\n");
        // GOBIN is set and the GOPATH line is empty, which leads the scan straight to the gobin
        // folder.
        go.program.on("env GOBIN GOPATH", {(dir / "gobin").string() + "\n\n"})
            .on("version -m " + (dir / "gobin").string(), {(dir / "gobin/gopls").string() +
                                                           ": go1.22.1\n\tpath\tgolang.org/x/tools/gopls\n"
                                                           "\tmod\tgolang.org/x/tools/gopls\tv0.15.2\n" +
                                                           (dir / "gobin/dev").string() +
                                                           ": go1.22.1\n\tpath\texample.com/dev\n"
                                                           "\tmod\texample.com/dev\t(devel)\n"})
            .on("list -mod=mod -m -json -e golang.org/x/tools/gopls@latest", list);
        // The current folder belongs to the whole process, so the old one is remembered before it
        // is changed.
        previous = fs::current_path();
        fs::current_path(dir.path());
    }
    // Runs before the members are destroyed, so the process has left the temporary folder by the
    // time that is removed. Several fakes in one test are undone in reverse order, which brings
    // back the first folder.
    ~FakeGo() { fs::current_path(previous); }
    fs::path previous;
};

TEST(GoScanTest, QueriesRunInAnEmptyFolderAndFailuresKeepThePrograms) {
    FakeGo fake;
    auto packages = GoAdapter().scan(fake.go.context);
    ASSERT_EQ(packages.size(), 2u);
    EXPECT_EQ(packages[1].identifier(), "golang.org/x/tools/gopls");
    EXPECT_EQ(packages[1].latestVersion, "v0.16.0");
    EXPECT_TRUE(packages[1].isOutdated);
    EXPECT_EQ(packages[1].metadata.at("binDirectory"), (fake.dir / "gobin").string());
    // The other program, example.com/dev, is a local build, so no newest version is asked for.
    EXPECT_EQ(packages[0].latestVersion, std::nullopt);
    auto calls = fake.go.program.calls();
    // One call for the folders, one for the build information and one for the newest versions; the
    // local build causes no further call.
    ASSERT_EQ(calls.size(), 3u);
    // The logged path shows that the adapter made a folder of its own for the queries, away from
    // the user's go.mod.
    EXPECT_NE(fake.dir.read("folders").find("brindlewick-go-"), std::string::npos);

    // Output, error text and exit code of the newest-version query: this time go itself fails.
    FakeGo failing({"", "go: no network\n", 1});
    try {
        GoAdapter().scan(failing.go.context);
        // Reached only if the scan returned normally and so hid the failure.
        FAIL();
    } catch (const PartialScanError& partial) {
        EXPECT_EQ(partial.packages().size(), 2u);
        // The error text of go has to reach the user inside the warning.
        EXPECT_NE(std::string(partial.what()).find("no network"), std::string::npos);
    }

    // Output that is not JSON keeps the programs too, and says so.
    FakeGo garbled({R"({"Path":"golang.org/x/tools/gopls","Version":)"});
    L10n::setOverride(AppLanguage::en);
    try {
        GoAdapter().scan(garbled.go.context);
        FAIL();
    } catch (const PartialScanError& partial) {
        EXPECT_EQ(partial.packages().size(), 2u);
        EXPECT_EQ(std::string(partial.what()), "The data could not be read: not valid JSON");
    }
    // The language override is shared by all tests in the process, so it is taken back.
    L10n::setOverride(std::nullopt);
}

// A newest-version answer that cannot be read (a value that is no module with a version), go's error for the
// module (offline, as a rule; go still exits 0) or no answer for it leaves the programs not checked, named in the
// warning; the module's newest version, newer or not, leaves them checked.
TEST(GoScanTest, NewestVersionAnswersThatCannotBeReadAreNotChecked) {
    struct Case {
        std::string label;
        std::string answer;
        std::optional<std::string> latest; // of gopls
        std::string warned;                // empty: checked
    };
    // The quotes are escaped twice: once for C++ and once more so that the backslash reaches the
    // JSON text in which this message is embedded.
    const std::string offline =
        "module golang.org/x/tools/gopls: Get \\\"https://proxy.golang.org/golang.org/x/tools/gopls/"
        "@v/list\\\": dial tcp: lookup proxy.golang.org: no such host";
    // The warnings come in three kinds: go's own error for the module, no answer for the module
    // asked about, and a value that cannot be used, which is quoted. An answer for another module
    // counts as none. Where the installed v0.15.2 is also the newest, there is still a newest
    // version and no warning.
    const Case cases[] = {
        {"newer version", R"({"Path":"golang.org/x/tools/gopls","Version":"v0.16.0","Time":"2024-06-01T00:00:00Z"})",
         "v0.16.0", ""},
        {"installed version is the newest", R"({"Path":"golang.org/x/tools/gopls","Version":"v0.15.2"})", "v0.15.2",
         ""},
        {"module's error", R"({"Path":"golang.org/x/tools/gopls","Error":{"Err":")" + offline + R"("}})", std::nullopt,
         "go list -m -json -e golang.org/x/tools/gopls@latest: module golang.org/x/tools/gopls: Get"},
        {"no output", "", std::nullopt, "go list -m -json -e gave no answer for golang.org/x/tools/gopls"},
        {"answer for another module", R"({"Path":"example.com/other","Version":"v1.0.0"})", std::nullopt,
         "gave no answer for golang.org/x/tools/gopls"},
        {"text", R"("502 Bad Gateway")", std::nullopt,
         "Unexpected output from `go list -m -json -e`: a value that is no module: “\"502 Bad Gateway\"”"},
        {"module without a version", R"({"Path":"golang.org/x/tools/gopls"})", std::nullopt,
         "a value that is no module: “{\"Path\":\"golang.org/x/tools/gopls\"}”"},
        {"version that names none", R"({"Path":"golang.org/x/tools/gopls","Version":"latest"})", std::nullopt,
         "a value that is no module"},
    };
    L10n::setOverride(AppLanguage::en);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A new fake for each case keeps the answers and the call log apart.
        FakeGo fake({c.answer});
        auto [packages, warning] = testing::scanOutcome(GoAdapter(), fake.go.context);
        ASSERT_EQ(packages.size(), 2u);
        EXPECT_EQ(packages[1].identifier(), "golang.org/x/tools/gopls");
        // Both programs must be kept in each case; gopls is the second of the two after sorting.
        EXPECT_EQ(packages[1].latestVersion, c.latest);
        testing::expectWarningHolding(warning, c.warned);
    }
    L10n::setOverride(std::nullopt);
}

TEST(GoSearchTest, OneHitForTheLongestPathThatNamesAModule) {
    FakeGo fake;
    // One call asks for all four candidates, from the longest to the shortest. The @v1 typed by
    // the user is replaced by @latest.
    fake.go.program.on(
        "list -mod=mod -m -json -e golang.org/x/tools/gopls/internal@latest golang.org/x/tools/gopls@latest "
        "golang.org/x/tools@latest golang.org/x@latest",
        {R"({"Path":"golang.org/x/tools/gopls/internal","Error":{"Err":"no"}}
                           {"Path":"golang.org/x/tools","Version":"v0.20.0"})"});
    L10n::setOverride(AppLanguage::en);
    auto hits = GoAdapter().search("golang.org/x/tools/gopls/internal@v1", 10, fake.go.context);
    ASSERT_EQ(hits.size(), 1u);
    // The hit keeps the full path that was typed, since that is what would be installed, while
    // version and description come from the module that contains it. The longest path failed and
    // gopls got no answer, so golang.org/x/tools is the longest one left.
    EXPECT_EQ(hits[0].id(), "go:golang.org/x/tools/gopls/internal");
    EXPECT_EQ(hits[0].name, "internal");
    EXPECT_EQ(hits[0].version, "v0.20.0");
    EXPECT_EQ(hits[0].description, "in module golang.org/x/tools");
    // Counting the calls shows that the two searches below do not start go. The first has no dot
    // in its host part, and the second begins with a hyphen, which go would take for an option.
    size_t before = fake.go.program.calls().size();
    EXPECT_TRUE(GoAdapter().search("gopls", 10, fake.go.context).empty());
    EXPECT_TRUE(GoAdapter().search("-x.com/a", 10, fake.go.context).empty());
    EXPECT_EQ(fake.go.program.calls().size(), before);
}

TEST(GoRealProgram, ReleasesAndLocalBuildsFromTheRealBuildInformation) {
    auto programs = testing::realPrograms({"go"});
    if (programs.missing) GTEST_SKIP() << *programs.missing;
    auto go = &programs["go"];
    TempDir dir;
    // This environment points go at the local proxy and at folders inside the temporary directory,
    // so the test depends on no outside server.
    auto environment = testing::goProxy(dir);
    environment["PATH"] = programs.path();
    environment["HOME"] = (dir / "home").string();
    environment["TMPDIR"] = dir.path().string();
    ProcessRunner runner(environment, ProcessRunner::Duration(600));
    fs::path checkout = testing::goCheckout(dir);
    // Built from within the checkout and with the proxy switched off, so the program can only come
    // from local source.
    auto local = runner.run(*go, {"install", "./cmd/hi"}, std::nullopt, {0, 1}, {{"GOPROXY", "off"}}, {}, checkout);
    ASSERT_EQ(local.exitCode, 0) << local.stderrString();
    // The adapter's own install arguments, run by the real go.
    auto released = runner.run(*go,
                               GoAdapter().installArguments(
                                   {ManagerKind::go, "example.com/tool/cmd/tool", "tool", "1.2.0", std::nullopt}, true),
                               std::nullopt, {0, 1});
    ASSERT_EQ(released.exitCode, 0) << released.stderrString();

    ManagerContext context;
    context.executable = *go;
    context.runner = &runner;
    context.options.timeout = std::chrono::seconds(600);
    auto packages = GoAdapter().scan(context);
    // Sorted by name again, so hi comes before tool.
    ASSERT_EQ(packages.size(), 2u);
    EXPECT_EQ(packages[0].id(), "go:example.com/hello/cmd/hi");
    EXPECT_EQ(packages[0].installedVersion, "(devel)");
    EXPECT_EQ(packages[0].metadata.at("localBuild"), "true");
    // A local build is not compared with any release, so its newest version stays open.
    EXPECT_EQ(packages[0].latestVersion, std::nullopt);
    EXPECT_EQ(packages[1].id(), "go:example.com/tool/cmd/tool");
    EXPECT_EQ(packages[1].installedVersion, "v1.2.0");
    EXPECT_EQ(packages[1].metadata.at("module"), "example.com/tool");
    EXPECT_EQ(packages[1].metadata.at("path"), (dir / "gobin/tool").string());
    EXPECT_EQ(packages[1].latestVersion, "v1.3.0");
    EXPECT_TRUE(packages[1].isOutdated);

    // The path names a command inside the module, so passing the package lets the version list
    // mark the installed v1.2.0. The oldest version comes first here too.
    auto catalog = GoAdapter().versions("example.com/tool/cmd/tool", &packages[1], context);
    ASSERT_EQ(catalog.versions.size(), 2u);
    EXPECT_TRUE(catalog.versions[0].isInstalled);
    EXPECT_EQ(catalog.latest, "v1.3.0");
    auto hits = GoAdapter().search("example.com/tool/cmd/tool", 5, context);
    ASSERT_EQ(hits.size(), 1u);
    // The search path is itself no module. The hit takes the newest version of example.com/tool,
    // the module that contains it.
    EXPECT_EQ(hits[0].version, "v1.3.0");
    auto details = GoAdapter().nativeDetails(packages[1], context);
    ASSERT_EQ(details.size(), 1u);
    // The details show go's build information as printed, with module and version still separated
    // by a tab.
    EXPECT_NE(details[0].text->find("example.com/tool\tv1.2.0"), std::string::npos);
}

} // namespace
} // namespace brindlewick
