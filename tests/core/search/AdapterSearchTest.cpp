/*
 * Checks how each package manager adapter turns a search query into a command or web request and
 * its answer into SearchResult values. Command-line managers run as fake programs with scripted
 * answers, and their recorded calls show the exact arguments. RubyGems and the Python index are
 * played by a local server whose address replaces the real endpoint in the context. Parsers are
 * also called directly with awkward text. Most searches follow the same path: ask, parse, rank or
 * keep the printed order, then cut to the limit; Homebrew adds a second call that describes the
 * chosen names.
 */
#include <gtest/gtest.h>

#include "../adapters/FakeManager.hpp"
#include "LoopbackServer.hpp"
#include "TestSupport.hpp"
#include "core/adapters/managers/CargoAdapter.hpp"
#include "core/adapters/managers/ComposerAdapter.hpp"
#include "core/adapters/managers/GemAdapter.hpp"
#include "core/adapters/managers/homebrew/HomebrewCaskAdapter.hpp"
#include "core/adapters/managers/homebrew/HomebrewFormulaAdapter.hpp"
#include "core/adapters/managers/MacPortsAdapter.hpp"
#include "core/adapters/managers/MasAdapter.hpp"
#include "core/adapters/managers/NpmAdapter.hpp"
#include "core/adapters/managers/PipAdapter.hpp"
#include "core/adapters/managers/PipxAdapter.hpp"
#include "core/adapters/managers/UvToolAdapter.hpp"
#include "core/process/HTTPError.hpp"
#include "core/process/ProcessError.hpp"
#include "core/adapters/managers/homebrew/HomebrewSearch.hpp"
#include "models/L10n.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;

namespace {

// An id joins the manager and the package name, as in brew:wget, so comparing ids checks kind,
// name and order at once.
std::vector<std::string> ids(const std::vector<SearchResult>& hits) {
    std::vector<std::string> list;
    for (const auto& hit : hits) list.push_back(hit.id());
    return list;
}

using Calls = std::vector<std::vector<std::string>>;

// The second formula has the short name foo but belongs to a tap. That lets the tests check that a
// search for the core name foo is not answered with the tap's package.
const char* wgetInfo = R"({"formulae": [
    {"name": "wget", "full_name": "wget", "desc": "Internet file retriever", "homepage": "https://wget",
     "versions": {"stable": "1.25.0"}},
    {"name": "foo", "full_name": "owner/tap/foo", "desc": "Tapped"}], "casks": []})";

} // namespace

TEST(HomebrewSearch, ChoosesTheBestNamesAndDescribesThemWithOneInfoCall) {
    TempDir dir;
    FakeManager brew(dir, "brew");
    // The heading, the line with blanks and the empty line are not names. Of the remaining three
    // the exact match wget moves ahead of wget2, and the limit of 2 drops the tap's formula before
    // the info call.
    brew.program.on("search --formula wget", {"==> Formulae\nwget2\nwget\nnot a name\n\n  owner/tap/foo  \n"});
    brew.program.on("info --json=v2 --formula wget wget2", {wgetInfo});
    auto hits = HomebrewFormulaAdapter().search("wget", 2, brew.context);
    ASSERT_EQ(ids(hits), (std::vector<std::string>{"brew:wget", "brew:wget2"}));
    EXPECT_EQ(hits[0].version, "1.25.0");
    EXPECT_EQ(hits[0].description, "Internet file retriever");
    EXPECT_EQ(hits[1], SearchResult(ManagerKind::brew, "wget2")); // not described: a bare hit
    // The names are passed in ranked order and in a single call; a call for each name would show
    // up here as further entries.
    EXPECT_EQ(brew.program.calls(),
              (Calls{{"search", "--formula", "wget"}, {"info", "--json=v2", "--formula", "wget", "wget2"}}));
}

// brew ends with code 1 both when nothing matches and when something is wrong, so the error output
// has to decide. The known "No formulae or casks found" text or silence means an empty result,
// anything else is raised as an error.
TEST(HomebrewSearch, ExitOneMeansNothingFoundUnlessBrewSaysOtherwise) {
    TempDir dir;
    FakeManager brew(dir, "brew");
    brew.program.on("search --cask nothing", {"", "Error: No formulae or casks found for \"nothing\".\n", 1});
    brew.program.on("search --cask quiet", {"", "", 1});
    brew.program.on("search --cask broken", {"", "Error: Invalid usage\n", 1});
    HomebrewCaskAdapter cask;
    EXPECT_TRUE(cask.search("nothing", 10, brew.context).empty());
    EXPECT_TRUE(cask.search("quiet", 10, brew.context).empty());
    try {
        // The result is ignored because the call has to throw. Returning normally runs into the
        // FAIL below.
        cask.search("broken", 10, brew.context);
        FAIL() << "expected a process error";
    } catch (const ProcessError& error) {
        EXPECT_EQ(error.kind(), ProcessError::Kind::nonZeroExit);
        EXPECT_NE(std::string(error.what()).find("Invalid usage"), std::string::npos);
    }
    EXPECT_EQ(brew.program.calls().size(), 3u); // no info call without names
}

// The description is an extra: when it cannot be had, the names found are still worth showing. The
// limit of 3 is applied before the info call, which is why a4 and a5 are not asked about.
TEST(HomebrewSearch, FailingOrUnreadableInfoGivesBareHitsInChosenOrder) {
    TempDir dir;
    FakeManager brew(dir, "brew");
    brew.program.on("search --formula a", {"a1\na2\na3\na4\na5\n-a6\n"});
    brew.program.on("info --json=v2 --formula a1 a2 a3", {"", "Error: boom\n", 1});
    brew.program.on("search --formula b", {"b1\n"});
    // The call succeeds, but without full_name the record cannot be matched. It is treated like a
    // failed call and leaves the bare hit.
    brew.program.on("info --json=v2 --formula b1", {R"({"formulae": [{"name": "b1"}]})"}); // no full_name
    EXPECT_EQ(ids(HomebrewFormulaAdapter().search("a", 3, brew.context)),
              (std::vector<std::string>{"brew:a1", "brew:a2", "brew:a3"}));
    EXPECT_EQ(HomebrewFormulaAdapter().search("b", 3, brew.context),
              (std::vector<SearchResult>{SearchResult(ManagerKind::brew, "b1")}));
}

TEST(HomebrewSearch, ReadsTapFormulaeAndCasksFromTheInfoDocument) {
    // The result has one entry for each requested name, in the requested order and not in that of
    // the document. This is why the checks can go by index.
    auto formulae = HomebrewSearch::parseInfo(wgetInfo, ManagerKind::brew, {"owner/tap/foo", "foo", "missing"});
    EXPECT_EQ(formulae[0].id(), "brew:owner/tap/foo");
    EXPECT_EQ(formulae[0].name, "foo");
    // The search listed the tap's formula by its full name: "foo" is another package, never the tap's again.
    EXPECT_EQ(formulae[1], SearchResult(ManagerKind::brew, "foo"));
    // A name the document does not contain yields a bare hit instead of vanishing, which keeps the
    // results lined up with the request.
    EXPECT_EQ(formulae[2], SearchResult(ManagerKind::brew, "missing"));
    // The core formula keeps its short name whichever comes first in the document; a short name alone still
    // finds a tap's formula.
    const char* both = R"({"formulae": [
        {"name": "foo", "full_name": "owner/tap/foo", "desc": "Tapped"},
        {"name": "foo", "full_name": "foo", "desc": "Core"},
        {"name": "bar", "full_name": "other/tap/bar", "desc": "Only tapped"}]})";
    // The document lists the tap's foo before the core one, so taking the first record with a
    // matching short name would describe the core formula as "Tapped". For bar there is no core
    // formula, and the hit takes on the tap's full name.
    auto mixed = HomebrewSearch::parseInfo(both, ManagerKind::brew, {"owner/tap/foo", "foo", "bar"});
    ASSERT_EQ(mixed.size(), 3u);
    EXPECT_EQ(mixed[0].description, "Tapped");
    EXPECT_EQ(mixed[1].id(), "brew:foo");
    EXPECT_EQ(mixed[1].description, "Core");
    EXPECT_EQ(mixed[2].id(), "brew:other/tap/bar");

    auto casks = HomebrewSearch::parseInfo(R"({"casks": [
        {"token": "firefox", "full_token": "firefox", "name": ["Mozilla Firefox"], "version": "130.0"},
        {"token": "zed", "name": []},
        {"token": "tapped", "full_token": "me/tap/tapped"}]})",
                                           ManagerKind::cask, {"firefox", "zed", "me/tap/tapped", "tapped"});
    EXPECT_EQ(casks[0].name, "Mozilla Firefox");
    EXPECT_EQ(casks[0].version, "130.0");
    // An empty list of names falls back to the token.
    EXPECT_EQ(casks[1].name, "zed");
    EXPECT_EQ(casks[2].id(), "cask:me/tap/tapped");
    // "me/tap/tapped" has already claimed the one matching record, so the short "tapped" counts as
    // another cask and stays bare.
    EXPECT_EQ(casks[3], SearchResult(ManagerKind::cask, "tapped"));

    // U+2028 ends a line just as CRLF does, which makes "firefox" and " chrome " two names. The
    // blanks around a name are trimmed, but a blank inside it, as in "has blank", disqualifies the
    // line.
    EXPECT_EQ(HomebrewSearch::parseNames("==> Casks\r\nfirefox\u2028 chrome \nhas blank\n"),
              (std::vector<std::string>{"firefox", "chrome"}));
}

// Without the "--" a program would read -rf as options of its own rather than as the text to look
// for.
TEST(CommandSearches, PutAQueryThatBeginsWithADashAfterTheOptionEnd) {
    TempDir dir;
    struct Case {
        std::shared_ptr<PackageManagerAdapter> adapter;
        std::string program;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {std::make_shared<HomebrewFormulaAdapter>(), "brew", {"search", "--formula", "--", "-rf"}},
        {std::make_shared<MacPortsAdapter>(), "port", {"-q", "search", "--line", "--", "-rf"}},
        {std::make_shared<NpmAdapter>(), "npm", {"search", "--json", "--searchlimit=7", "--", "-rf"}},
        {std::make_shared<CargoAdapter>(), "cargo", {"search", "--limit", "7", "--color", "never", "--", "-rf"}},
        {std::make_shared<MasAdapter>(), "mas", {"search", "--", "-rf"}},
        {std::make_shared<ComposerAdapter>(), "composer", {"search", "--format=json", "--no-interaction", "--", "-rf"}},
    };
    for (const auto& c : cases) {
        // The directory is shared, but each case puts a program of another name into it, and the
        // call log read below belongs to that program alone.
        FakeManager manager(dir, c.program);
        EXPECT_TRUE(c.adapter->searchTakesDashQuery());
        EXPECT_TRUE(c.adapter->search("-rf", 7, manager.context).empty());
        // Exactly one call is expected. For brew this also shows that an empty search is not
        // followed by an info call.
        EXPECT_EQ(manager.program.calls(), Calls{c.arguments}) << c.program;
    }
}

TEST(MacPortsSearch, ParsesTabFieldsRanksAndDetectsTheMigrationCase) {
    // The fields are name, version, categories and description, separated by tabs. Lines whose
    // name contains a blank are dropped, empty fields become missing values as for wget2, and a
    // line may end early as for two.
    EXPECT_EQ(MacPortsAdapter::parseSearch("wget\t1.25.0\tnet\tretriever\nname only\nbad name\t1\nwget2\t\t\t\t\n"
                                           "two\t2.0\n"),
              (std::vector<SearchResult>{SearchResult(ManagerKind::port, "wget", std::nullopt, "1.25.0", "retriever"),
                                         SearchResult(ManagerKind::port, "wget2"),
                                         SearchResult(ManagerKind::port, "two", std::nullopt, "2.0")}));

    TempDir dir;
    FakeManager port(dir, "port");
    // Code 1 does not discard the printed ports. The exact name moves from third place to first,
    // and the limit of 2 then leaves room for one more.
    port.program.on("-q search --line wget",
                    {"wget-extra\t1\tnet\t\nwget2\t2\tnet\t\nwget\t1.25\tnet\tthe one\nxwget\t3\tnet\t\n", "", 1});
    EXPECT_EQ(ids(MacPortsAdapter().search("wget", 2, port.context)),
              (std::vector<std::string>{"port:wget", "port:wget-extra"}));
    // Here the code is 0 and a hit was printed, yet the words about a platform mismatch must win:
    // the user has to learn that MacPorts needs migrating instead of seeing a list.
    port.program.on("-q search --line vim", {"vim\t9\teditors\tVi\n", "Error: platform mismatch\n", 0});
    EXPECT_THROW(MacPortsAdapter().search("vim", 2, port.context), MacPortsAdapter::MacPortsError);
}

TEST(NpmSearch, ReadsTheJSONListAndFailsOnAnythingElse) {
    // Output of nothing but white space counts as an empty list, whereas other text that is not a
    // list of named packages is an error, as the last two parser checks show.
    EXPECT_TRUE(NpmAdapter::parseSearch(" \r\n\t").empty());
    auto hits = NpmAdapter::parseSearch(R"([
        {"name": "left-pad", "version": "1.3.0", "description": "pad", "links": {"npm": "https://npm/left-pad"}},
        {"name": "both", "links": {"homepage": "https://home", "npm": "https://npm/both"}},
        {"name": "bare"}])");
    EXPECT_EQ(hits,
              (std::vector<SearchResult>{
                  SearchResult(ManagerKind::npm, "left-pad", std::nullopt, "1.3.0", "pad", "https://npm/left-pad"),
                  SearchResult(ManagerKind::npm, "both", std::nullopt, std::nullopt, std::nullopt, "https://home"),
                  SearchResult(ManagerKind::npm, "bare")}));
    // A name is required. One entry without it fails the whole answer instead of being skipped.
    EXPECT_THROW(NpmAdapter::parseSearch(R"([{"version": "1"}])"), ProcessError);
    EXPECT_THROW(NpmAdapter::parseSearch(R"({"error": {"code": "E404"}})"), ProcessError);

    // A registry without search answers 404; npm exits 1 and the manager's search fails with npm's words.
    TempDir dir;
    FakeManager npm(dir, "npm");
    // Answers whatever the arguments are, since this part is about the failure and not about the
    // command line.
    npm.program.otherwise({R"({"error": {"code": "E404"}})", "npm error code E404\nnpm error 404 Not Found\n", 1});
    try {
        NpmAdapter().search("express", 10, npm.context);
        FAIL() << "expected a process error";
    } catch (const ProcessError& error) {
        EXPECT_NE(std::string(error.what()).find("E404"), std::string::npos);
    }
}

TEST(CargoSearch, ParsesCrateLinesAndCapsTheLimit) {
    // A crate line needs its version in quotes, so "noversion" and the closing line about more
    // crates are passed over. A "#" with nothing after it gives no description. The link is built
    // from the crate's name, as the output holds none.
    auto hits = CargoAdapter::parseSearch("serde = \"1.0.210\"    # A serialization framework   \n"
                                          "serde_json = \"1.0\" #\n"
                                          "noversion = 1.0\n"
                                          "... and 2000 crates more (use --limit N to see more)\n");
    EXPECT_EQ(hits,
              (std::vector<SearchResult>{SearchResult(ManagerKind::cargo, "serde", std::nullopt, "1.0.210",
                                                      "A serialization framework", "https://crates.io/crates/serde"),
                                         SearchResult(ManagerKind::cargo, "serde_json", std::nullopt, "1.0",
                                                      std::nullopt, "https://crates.io/crates/serde_json")}));
    TempDir dir;
    FakeManager cargo(dir, "cargo");
    // The fake prints nothing, and the result does not matter here: what counts is that a limit of
    // 100 reaches cargo unchanged.
    CargoAdapter().search("serde", 100, cargo.context);
    EXPECT_EQ(cargo.program.calls(), (Calls{{"search", "--limit", "100", "--color", "never", "serde"}}));
}

TEST(MasSearch, TakesTheFirstAppsInOutputOrder) {
    // Each line reads as id, name and version in parentheses, with extra blanks ignored. Empty
    // parentheses give a missing version rather than an empty one, and the store link is formed
    // from the id.
    EXPECT_EQ(MasAdapter::parseSearch("  497799835  Xcode  (16.0)\n1 Empty ()\nnot an app\n"),
              (std::vector<SearchResult>{SearchResult(ManagerKind::mas, "497799835", "Xcode", "16.0", std::nullopt,
                                                      "https://apps.apple.com/app/id497799835"),
                                         SearchResult(ManagerKind::mas, "1", "Empty", std::nullopt, std::nullopt,
                                                      "https://apps.apple.com/app/id1")}));
    // Parentheses inside the name or the version, and a long line full of them, read in one pass.
    EXPECT_EQ(MasAdapter::parseSearch("7 Tool (Pro) (2.0(b)\n"),
              (std::vector<SearchResult>{SearchResult(ManagerKind::mas, "7", "Tool (Pro)", "2.0(b", std::nullopt,
                                                      "https://apps.apple.com/app/id7")}));
    // The line never closes a parenthesis, so it holds no app. A parser that started over at each
    // of the 300000 openings would need time that grows with the square of the length.
    std::string crowded = "8 " + std::string(300000, '(') + " x\n";
    EXPECT_TRUE(MasAdapter::parseSearch(crowded).empty());
    TempDir dir;
    FakeManager mas(dir, "mas");
    mas.program.on("search xcode", {"1 Xcode Helper (1.0)\n497799835 Xcode (16.0)\n", "", 1});
    // The limit of 1 keeps "Xcode Helper" although the second line matches the query exactly: apps
    // are not ranked by name. As with port, code 1 does not spoil the printed hits.
    EXPECT_EQ(ids(MasAdapter().search("xcode", 1, mas.context)), (std::vector<std::string>{"mas:1"}));
}

TEST(ComposerSearch, ReadsEntriesInPrintedOrderUpToTheLimit) {
    // Nothing at all, a bare line end and an empty list each mean no hits, not an unreadable
    // answer.
    for (const char* blank : {"", "\n", "[]"}) EXPECT_TRUE(ComposerAdapter::parseSearch(blank).empty()) << blank;
    EXPECT_EQ(
        ComposerAdapter::parseSearch(R"([
        {"name": "a/one", "description": "", "url": "https://url", "repository": "https://repo"},
        {"name": "a/two", "description": "Two", "url": "https://url2"}])"),
        (std::vector<SearchResult>{
            SearchResult(ManagerKind::composer, "a/one", std::nullopt, std::nullopt, std::nullopt, "https://repo"),
            SearchResult(ManagerKind::composer, "a/two", std::nullopt, std::nullopt, "Two", "https://url2")}));
    EXPECT_THROW(ComposerAdapter::parseSearch(R"([{"description": "no name"}])"), ProcessError);

    TempDir dir;
    FakeManager composer(dir, "composer");
    std::string ten = "[";
    // Builds a JSON list with the entries v/p0 to v/p9, with a comma before each entry but the
    // first. The closing bracket is added where the answer is scripted.
    for (int i = 0; i < 10; ++i) ten += std::string(i ? "," : "") + R"({"name": "v/p)" + std::to_string(i) + "\"}";
    composer.program.on("search --format=json --no-interaction p", {ten + "]"});
    // Ten entries come back because the command carries no limit, and the first two are kept as
    // printed.
    EXPECT_EQ(ids(ComposerAdapter().search("p", 2, composer.context)),
              (std::vector<std::string>{"composer:v/p0", "composer:v/p1"}));
}

// The exact name comes first, then the two names that start with the query, in the order of the
// answer: rails-html stays ahead of rails-api. jrails only contains the query and falls to the
// limit of 3.
TEST(RubyGemsSearch, AsksTheSearchAPIWithAnEncodedQueryAndRanksTheAnswer) {
    LoopbackServer registry;
    registry.answer("/api/v1/search.json", R"([
        {"name": "rails-html", "version": "1.0", "info": "  HTML\n", "project_uri": "https://rubygems/rails-html"},
        {"name": "jrails", "version": "0.1"},
        {"name": "rails-api", "version": "2.0", "homepage_uri": "https://home", "project_uri": "https://p"},
        {"name": "rails", "version": "8.0", "info": "Full-stack"}])");
    Context outside;
    outside.endpoints[GemAdapter::registryEndpoint] = registry.base();
    ManagerContext context;
    // The manager context keeps a pointer, so outside must outlive it. It also means that the
    // endpoint changes further down take effect without building a new context.
    context.context = &outside;

    auto hits = GemAdapter().search("rails", 3, context);
    EXPECT_EQ(ids(hits), (std::vector<std::string>{"gem:rails", "gem:rails-html", "gem:rails-api"}));
    // The surrounding blanks and the line end of the info text are trimmed.
    EXPECT_EQ(hits[1].description, "HTML");
    EXPECT_EQ(hits[1].homepage, "https://rubygems/rails-html");
    EXPECT_EQ(hits[2].homepage, "https://home");

    GemAdapter().search("a b&c=/d", 3, context);
    // An unencoded "&" would end the query and start another parameter, so the server would search
    // for "a b" alone.
    EXPECT_EQ(registry.targets().back(), "/api/v1/search.json?query=a%20b%26c%3D%2Fd");

    LoopbackServer empty; // answers 404 everywhere
    outside.endpoints[GemAdapter::registryEndpoint] = empty.base();
    // A 404 means that nothing was found and gives an empty list, in contrast to the 500 at the
    // end of this test, which is raised as an HTTPError.
    EXPECT_TRUE(GemAdapter().search("rails", 3, context).empty());

    registry.answer("/api/v1/search.json", R"({"error": "nope"})");
    outside.endpoints[GemAdapter::registryEndpoint] = registry.base();
    try {
        GemAdapter().search("rails", 3, context);
        FAIL() << "expected invalid output";
    } catch (const ProcessError& error) {
        // No command was run, so the error names the server and the word search in its place. The
        // port is read from the end of the base address because the test server's port is not
        // fixed here.
        EXPECT_EQ(error.command(), "127.0.0.1:" + registry.base().substr(registry.base().rfind(':') + 1) + " search");
    }
    registry.answer("/api/v1/search.json", "", 500);
    EXPECT_THROW(GemAdapter().search("rails", 3, context), HTTPError);
}

// The index is asked for a project by its exact name, so there is at most one hit. pipx, uv and
// pip share the lookup: three searches with different case and blanks end in one request, because
// the query is normalised and the answer reused.
TEST(PythonIndexSearch, FindsOneProjectByExactNameSharedByTheThreeManagers) {
    LoopbackServer index;
    // The home_page "UNKNOWN" is a filler and not a link, so the homepage comes from project_urls.
    index.answer("/pypi/black/json", R"({"info": {"name": "Black", "version": "24.8.0", "summary": "The formatter",
                                       "home_page": "UNKNOWN", "project_urls": {"Homepage": "https://black"}}})");
    Context outside;
    outside.endpoints["pypi"] = index.base();
    TempDir dir;
    FakeManager pip(dir, "pip3");
    pip.context.context = &outside;

    auto pipx = PipxAdapter().search("BLACK", 10, pip.context);
    ASSERT_EQ(pipx.size(), 1u);
    EXPECT_EQ(pipx[0], SearchResult(ManagerKind::pipx, "Black", std::nullopt, "24.8.0", "The formatter",
                                    "https://black", std::nullopt, false, true, std::nullopt));
    // The id takes the spelling from the index, "Black", not the one typed in the query.
    EXPECT_EQ(ids(UvToolAdapter().search("black", 10, pip.context)), (std::vector<std::string>{"uv:Black"}));
    auto plain = PipAdapter().search(" black ", 10, pip.context);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].note, std::nullopt); // no python3 beside pip3
    EXPECT_EQ(index.targets(), (std::vector<std::string>{"/pypi/black/json"}));

    // A text with a blank or a slash cannot be a project name, so it is turned down without a
    // request. "unknown" could be one: it is asked for, gets a 404 and counts as not found.
    EXPECT_TRUE(PipAdapter().search("black formatter", 10, pip.context).empty());
    EXPECT_TRUE(PipAdapter().search("a/b", 10, pip.context).empty());
    EXPECT_TRUE(PipAdapter().search("unknown", 10, pip.context).empty());
    EXPECT_EQ(index.targets().size(), 2u); // only "unknown" was asked for
}

TEST(PythonIndexSearch, PipNotesAnExternallyManagedPython) {
    LoopbackServer index;
    index.answer("/pypi/httpie/json", R"({"info": {"name": "httpie", "version": "3.2"}})");
    Context outside;
    outside.endpoints["pypi"] = index.base();
    TempDir dir;
    FakeManager pip(dir, "pip3");
    pip.context.context = &outside;
    // The fake python3 goes into the same bin directory as pip3, since the Python beside pip is
    // the one that gets asked.
    FakeProgram python(dir / "bin", "python3");

    struct Case {
        FakeResponse answer;
        bool managed;
    };
    // The third answer says True but ends with code 1. A failed check must not be trusted, so it
    // counts as not managed.
    const Case cases[] = {{{"True\n"}, true}, {{"False\n"}, false}, {{"True\n", "", 1}, false}};
    for (AppLanguage language : {AppLanguage::en, AppLanguage::de}) {
        L10n::setOverride(language);
        for (const auto& c : cases) {
            // The answer changes from round to round while the query stays the same, so the note
            // must follow Python's current answer and not one kept from an earlier round.
            python.otherwise(c.answer);
            EXPECT_EQ(PipAdapter::isExternallyManaged(pip.program.path(), pip.runner), c.managed);
            auto hits = PipAdapter().search("httpie", 10, pip.context);
            ASSERT_EQ(hits.size(), 1u);
            if (!c.managed) {
                EXPECT_EQ(hits[0].note, std::nullopt);
                continue;
            }
            EXPECT_EQ(hits[0].note,
                      language == AppLanguage::en
                          ? "This Python is managed by Homebrew or the system (PEP 668) and refuses pip installs – "
                            "install tools with pipx or uv instead."
                          : "Dieses Python wird von Homebrew bzw. dem System verwaltet (PEP 668) und lehnt "
                            "pip-Installationen ab – Tools besser mit pipx oder uv installieren.");
        }
    }
    // The override is global, so the last language of the loop would otherwise carry over into
    // later tests.
    L10n::setOverride(std::nullopt);
    // The script prints True when two things hold: the prefixes are equal, meaning that Python
    // does not run in a virtual environment, and the marker file EXTERNALLY-MANAGED lies in the
    // standard library's directory. Inside a virtual environment pip may install, so the file
    // alone is not enough.
    EXPECT_EQ(python.calls().front(),
              (std::vector<std::string>{"-c", "import os, sys, sysconfig; print(sys.prefix == sys.base_prefix and "
                                              "os.path.exists(os.path.join(sysconfig.get_path('stdlib'), "
                                              "'EXTERNALLY-MANAGED')))"}));
}
