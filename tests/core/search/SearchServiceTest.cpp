/*
 * Checks how SearchService merges the answers of several package managers into one report. The
 * adapters answer from canned lists, so what a test sees in the report comes from the service's
 * own work: filtering and ordering managers, marking installed hits, cleaning descriptions and
 * turning a thrown error into text. A test builds a Service, passes its adapters to make(), runs
 * search() and reads the rows per manager and the ranked hits. The canned adapter also checks the
 * options it is called with, so those expectations run inside every search that reaches it.
 */
#include <gtest/gtest.h>

#include "TestSupport.hpp"
#include "core/search/SearchService.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;

namespace {

// A manager with canned hits and installed packages; `found` decides whether its program exists.
class CannedAdapter : public PackageManagerAdapter {
  public:
    // The three flags are positional, so a test that needs a later one must spell out the earlier
    // ones: `{}, true, true` is a program that exists but fails, and `{}, true, false, false` is
    // one that exists, works and cannot search.
    CannedAdapter(ManagerKind kind, std::vector<SearchResult> hits, std::vector<ManagedPackage> installed = {},
                  bool found = true, bool fails = false, bool searchable = true)
        : PackageManagerAdapter(kind, "canned"), hits_(std::move(hits)), installed_(std::move(installed)),
          found_(found), fails_(fails), searchable_(searchable) {}
    std::optional<std::filesystem::path> locate(const ExecutableLocator&) const override {
        if (!found_) return std::nullopt;
        return "/bin/sh";
    }
    std::optional<std::string> detectVersion(const ManagerContext&) const override { return "1.0"; }
    std::vector<ManagedPackage> scan(const ManagerContext&) const override { return installed_; }
    bool supportsSearch() const override { return searchable_; }
    // npm alone answers true, which is why the report is expected to carry the exact-version flag
    // on npm:wget and not on the brew hit.
    bool supportsExactVersion() const override { return kind() == ManagerKind::npm; }
    std::vector<SearchResult> search(const std::string& query, int limit,
                                     const ManagerContext& context) const override {
        // The service has to set these options before it calls an adapter. EXPECT is used because
        // the fatal ASSERT macros need a function returning void.
        EXPECT_EQ(context.options.timeout, std::chrono::seconds(60));
        EXPECT_FALSE(context.options.checkOutdated);
        // The command text, the code 2 and "boom" all come back in the manager's error text, which
        // two tests compare.
        if (fails_) throw ProcessError::nonZeroExit(ManagerKinds::rawValue(kind()) + " search " + query, 2, "boom");
        (void)limit;
        // The limit is ignored on purpose: with eight hits and a limit of 5, a service that cut
        // the list itself would be noticed.
        return hits_;
    }
    std::vector<CommandArguments> updateArguments(const std::vector<ManagedPackage>&) const override { return {}; }
    CommandArguments uninstallArguments(const ManagedPackage&, bool) const override { return {}; }

  private:
    std::vector<SearchResult> hits_;
    std::vector<ManagedPackage> installed_;
    bool found_, fails_, searchable_;
};

ManagedPackage installed(ManagerKind kind, const std::string& identifier, const std::string& version,
                         bool privileged = false) {
    return ManagedPackage(kind, identifier, std::nullopt, version, std::nullopt, false,
                          ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::explicit_, {},
                          std::nullopt, std::nullopt, std::nullopt, privileged, {});
}

SearchResult hit(ManagerKind kind, const std::string& identifier, std::optional<std::string> description = {}) {
    // What an adapter puts into the fields the service owns never reaches the report.
    return SearchResult(kind, identifier, std::nullopt, "1.0", std::move(description), std::nullopt, "from adapter",
                        true, true, std::nullopt);
}

// The order of the fields matters: the context is built from the folder, so the folder must be
// constructed first and is destroyed last.
struct Service {
    TempDir dir;
    TestContext test{dir};
    SearchService make(AdapterList adapters) {
        // An empty locator is enough, since CannedAdapter::locate decides by its own flag and
        // never asks it.
        return SearchService(adapters, ExecutableLocator({}, std::vector<std::string>{}), test.context);
    }
};

} // namespace

TEST(SearchService, KeepsSearchablePackageManagersOnly) {
    Service s;
    // Two adapters must drop out for different reasons: gem says it cannot search, while app says
    // it can and is still no package manager to search in. npm is passed before brew, yet brew is
    // expected first, so the order is not that of registration.
    auto service = s.make({std::make_shared<CannedAdapter>(ManagerKind::npm, std::vector<SearchResult>{}),
                           std::make_shared<CannedAdapter>(ManagerKind::app, std::vector<SearchResult>{}),
                           std::make_shared<CannedAdapter>(ManagerKind::gem, std::vector<SearchResult>{},
                                                           std::vector<ManagedPackage>{}, true, false, false),
                           std::make_shared<CannedAdapter>(ManagerKind::brew, std::vector<SearchResult>{})});
    EXPECT_EQ(service.searchableManagers(), (std::vector<ManagerKind>{ManagerKind::brew, ManagerKind::npm}));
}

TEST(SearchService, MarksInstalledHitsThroughMatchKeysAndReportsEveryManager) {
    Service s;
    auto service = s.make({
        std::make_shared<CannedAdapter>(ManagerKind::pipx,
                                        std::vector<SearchResult>{hit(ManagerKind::pipx, "Foo_Bar")}),
        std::make_shared<CannedAdapter>(
            ManagerKind::pip, std::vector<SearchResult>{hit(ManagerKind::pip, "Foo_Bar", "\tA  multi\nline  text ")},
            std::vector<ManagedPackage>{installed(ManagerKind::pip, "foo-bar", "2.0"),
                                        installed(ManagerKind::pip, "foo.bar", "3.0")}),
        std::make_shared<CannedAdapter>(
            ManagerKind::brew,
            std::vector<SearchResult>{hit(ManagerKind::brew, "homebrew/core/wget", " \n\t"),
                                      hit(ManagerKind::brew, "curl")},
            std::vector<ManagedPackage>{installed(ManagerKind::brew, "wget", "1.24.5", true)}),
        std::make_shared<CannedAdapter>(ManagerKind::npm, std::vector<SearchResult>{hit(ManagerKind::npm, "wget")}),
        std::make_shared<CannedAdapter>(ManagerKind::cargo, std::vector<SearchResult>{}, std::vector<ManagedPackage>{},
                                        false),
        std::make_shared<CannedAdapter>(ManagerKind::gem, std::vector<SearchResult>{hit(ManagerKind::gem, "wget")},
                                        std::vector<ManagedPackage>{}, true, true),
    });
    // No selection means every searchable manager, and the final true asks for installed packages
    // to be matched.
    SearchReport report = service.search("wget", std::nullopt, 5, true);
    EXPECT_EQ(report.query, "wget");

    std::vector<std::tuple<ManagerKind, bool, int, std::optional<std::string>>> managers;
    for (const auto& m : report.managers) managers.emplace_back(m.kind, m.available, m.resultCount, m.error);
    // A failed search and an absent program look different: gem stays available with no results
    // and an error, while cargo is unavailable without one. Both keep their row.
    EXPECT_EQ(managers, (std::vector<std::tuple<ManagerKind, bool, int, std::optional<std::string>>>{
                            {ManagerKind::brew, true, 2, std::nullopt},
                            {ManagerKind::npm, true, 1, std::nullopt},
                            {ManagerKind::pip, true, 1, std::nullopt},
                            {ManagerKind::pipx, true, 1, std::nullopt},
                            {ManagerKind::gem, true, 0, "`gem search wget` exited with code 2: boom"},
                            {ManagerKind::cargo, false, 0, std::nullopt}}));

    // Two brew hits and one each from npm, pip and pipx. The hit canned for gem is lost because
    // its search throws first.
    ASSERT_EQ(report.results.size(), 5u);
    // Ranked: exact brew and npm hits first (manager order), then the rest by manager order.
    EXPECT_EQ(report.results[0].id(), "brew:homebrew/core/wget");
    // The hit's full name homebrew/core/wget has to match the installed "wget", and it also ranks
    // as an exact match for the query.
    EXPECT_EQ(report.results[0].installedVersion, "1.24.5");
    EXPECT_TRUE(report.results[0].requiresPrivileges); // an installed formula needs root
    EXPECT_FALSE(report.results[0].supportsExactVersion);
    // The adapter's description held nothing but white space, which becomes no description rather
    // than an empty one.
    EXPECT_EQ(report.results[0].description, std::nullopt);
    EXPECT_EQ(report.results[1].id(), "npm:wget");
    EXPECT_EQ(report.results[1].installedVersion, std::nullopt);
    EXPECT_FALSE(report.results[1].requiresPrivileges);
    EXPECT_TRUE(report.results[1].supportsExactVersion);
    EXPECT_EQ(report.results[2].id(), "brew:curl");
    // Under pip, Foo_Bar, foo-bar and foo.bar share one match key, so both installed packages
    // compete for this hit.
    EXPECT_EQ(report.results[3].id(), "pip:Foo_Bar");
    EXPECT_EQ(report.results[3].installedVersion, "2.0"); // the first installed package keeps the shared key
    EXPECT_EQ(report.results[3].description, "A multi line text");
    EXPECT_EQ(report.results[4].id(), "pipx:Foo_Bar");
    EXPECT_EQ(report.results[4].installedVersion, std::nullopt); // a pip package does not mark a pipx hit
}

TEST(SearchService, HonoursTheSelectionAndTheInstalledSwitch) {
    Service s;
    std::vector<SearchResult> eight;
    for (int i = 0; i < 8; ++i) eight.push_back(hit(ManagerKind::npm, "pkg" + std::to_string(i)));
    auto service = s.make(
        {std::make_shared<CannedAdapter>(ManagerKind::npm, eight,
                                         std::vector<ManagedPackage>{installed(ManagerKind::npm, "pkg0", "1")}),
         std::make_shared<CannedAdapter>(ManagerKind::brew, std::vector<SearchResult>{hit(ManagerKind::brew, "x")})});
    // An empty set is not the same as no selection: it picks nobody, so there is not even a row
    // per manager.
    SearchReport none = service.search("pkg", std::set<ManagerKind>{}, 5, true);
    EXPECT_TRUE(none.managers.empty());
    EXPECT_TRUE(none.results.empty());

    // go is selected but has no adapter here, so it is passed over without a row or an error.
    SearchReport npmOnly = service.search("pkg", std::set<ManagerKind>{ManagerKind::npm, ManagerKind::go}, 5, false);
    ASSERT_EQ(npmOnly.managers.size(), 1u);
    EXPECT_EQ(npmOnly.managers[0].resultCount, 8); // the service never cuts an adapter's list
    ASSERT_EQ(npmOnly.results.size(), 8u);
    // pkg0 is installed in version 1, yet stays unmarked because the last argument switched the
    // matching off.
    for (const auto& result : npmOnly.results) EXPECT_EQ(result.installedVersion, std::nullopt);
}

TEST(SearchService, ReportsErrorsInTheCurrentLanguage) {
    Service s;
    auto service = s.make({std::make_shared<CannedAdapter>(ManagerKind::gem, std::vector<SearchResult>{},
                                                           std::vector<ManagedPackage>{}, true, true)});
    // The error text is made during the search, so the language must be set before it. It is reset
    // ahead of the assertions so that a fatal one cannot leave German on for later tests.
    L10n::setOverride(AppLanguage::de);
    SearchReport report = service.search("x", std::nullopt, 5, false);
    L10n::setOverride(std::nullopt);
    ASSERT_EQ(report.managers.size(), 1u);
    EXPECT_EQ(report.managers[0].displayName, "RubyGems");
    EXPECT_NE(report.managers[0].error.value_or("").find("endete mit Code 2"), std::string::npos)
        << *report.managers[0].error;
}

TEST(SearchService, SingleLineJoinsWordsWithOneBlank) {
    // The no-break space U+00A0 and the line separator U+2028 count as blanks too, so a split on
    // ASCII white space alone would fail here.
    EXPECT_EQ(SearchService::singleLine("  a\tb\n\nc\u00a0d \u2028e "), "a b c d e");
    EXPECT_EQ(SearchService::singleLine(" \t\n"), "");
}
