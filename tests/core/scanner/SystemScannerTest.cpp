/*
 * Runs the system scanner against fake programs and checks what it reports: manager states,
 * package lists, pins, dates, newest versions and sort order. Most tests build a ScannerFixture,
 * which puts a fake brew into a temporary directory, points PATH there and scripts brew's answers
 * by argument line. Its scan() then builds a fresh scanner from the test context, runs it and
 * gathers the finished states, and brew's call log shows which commands really ran. Tests of
 * adapter behaviour put in MarkerAdapter instead of the built-in list. The sorting and
 * pin-matching tests call the scanner's static functions on hand-made packages and start no
 * program.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>

#include "TestSupport.hpp"
#include "core/adapters/managers/homebrew/HomebrewCaskAdapter.hpp"
#include "core/adapters/managers/homebrew/HomebrewFormulaAdapter.hpp"
#include "core/scanner/SystemScanner.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;

namespace {

// The records stand in an order that no sort would give, so a report in the right order proves
// that the scanner sorted them. Only zed is outdated and pinned in Homebrew itself, and the
// capital in Banana tells a sort that ignores case from one by plain bytes.
const char* formulaeDocument = R"({"formulae":[
    {"name":"zed","full_name":"zed","versions":{"stable":"2.0"},"outdated":true,"pinned":true,
     "installed":[{"version":"1.0","time":1700000000}]},
    {"name":"apple","full_name":"apple","versions":{},"installed":[{"version":"1.0"}]},
    {"name":"Banana","full_name":"Banana","versions":{},"installed":[{"version":"1.0"}]}]})";
const char* casks = R"({"casks":[{"token":"alpha","installed":"1.0"}]})";

// A manager of our own: lists two packages, one without a date, and points at a marker file for it.
class MarkerAdapter : public PackageManagerAdapter {
  public:
    // The executable may be a bare name, looked up through PATH, or an absolute path, which lets a
    // test place the program in a directory of its choice.
    MarkerAdapter(fs::path marker, std::string executable = "marker")
        : PackageManagerAdapter(ManagerKind::gem, std::move(executable)), marker_(std::move(marker)) {}
    std::vector<ManagedPackage> scan(const ManagerContext&) const override {
        auto make = [](const std::string& id, std::optional<Date> date) {
            return ManagedPackage(ManagerKind::gem, id, std::nullopt, "1", std::nullopt, false, {}, {}, std::nullopt,
                                  std::nullopt, std::nullopt, date, false, {});
        };
        // 1000 seconds after the epoch lies far from the creation time of a file the test has just
        // written, so the two sources of a date cannot be confused.
        return {make("dated", Date(std::chrono::seconds(1000))), make("undated", std::nullopt)};
    }
    std::vector<CommandArguments> updateArguments(const std::vector<ManagedPackage>&) const override { return {}; }
    CommandArguments uninstallArguments(const ManagedPackage&, bool) const override { return {}; }
    UsageHints usageHints(const ManagedPackage&, const fs::path&) const override {
        UsageHints hints;
        // Both packages get the same marker. The dated one must therefore keep its own date
        // although a file date is on offer.
        hints.installMarker = marker_;
        return hints;
    }
    std::optional<ToolUpdate> toolUpdate(const fs::path&) const override { return ToolUpdate{{}, {"self"}, {}}; }
    std::optional<std::string> latestToolVersion(const ManagerContext&) const override {
        // Counts the question itself, so a test can tell an adapter that was never asked from one
        // whose answer was dropped.
        ++latestAsked;
        return "9.9";
    }
    // Mutable because the counting method is const, and atomic so that the count stays right if
    // the question comes from another thread.
    mutable std::atomic<int> latestAsked{0};

  private:
    fs::path marker_;
};

// The order of the fields matters: dir is built first because test and brew live inside it, and it
// is destroyed last, after both are gone.
struct ScannerFixture {
    TempDir dir;
    TestContext test{dir};
    FakeProgram brew{dir / "bin", "brew"};
    std::vector<ManagerStatus> finished;

    // Without `listings` the fake brew answers only its version; tests add their own answers.
    explicit ScannerFixture(bool listings = true) {
        // The language override is global state. English is fixed here because tests compare error
        // texts word for word, and the destructor takes the override back so that it does not
        // reach later tests.
        L10n::setOverride(AppLanguage::en);
        // PATH holds nothing but the temporary bin directory, so a manager installed on the
        // developer's machine is not picked up through it.
        test.context.environment.set("PATH", (dir / "bin").string());
        brew.on("--version", {"Homebrew 4.4.12\n"});
        if (!listings) return;
        brew.on("update --quiet", {});
        brew.on("info --json=v2 --installed --formula", {formulaeDocument});
        brew.on("info --json=v2 --installed --cask", {casks});
    }
    ~ScannerFixture() { L10n::setOverride(std::nullopt); }

    SystemScanner scanner() { return scanner(SystemScanner::defaultAdapters(test.context)); }
    // The locator, the pin store and the context are taken at the moment of the call. What a test
    // changes in the environment or on disk beforehand is seen by the next scanner.
    SystemScanner scanner(AdapterList adapters) {
        return SystemScanner(std::move(adapters), ExecutableLocator::fromContext(test.context),
                             PinStore(PinStore::defaultURL(test.context)), test.context);
    }
    ScanReport scan(std::optional<std::set<ManagerKind>> kinds, ScanOptions options = {},
                    SystemScanner::PinsUnreadable onPins = {}) {
        // The callback appends without a lock, so its calls must not overlap. The list is not
        // cleared between scans: a second scan with the same fixture adds to it.
        return scanner().scan(kinds, options, [this](const ManagerStatus& s) { finished.push_back(s); }, onPins);
    }
    int refreshes() const {
        int count = 0;
        // The comparison yields 0 or 1, which is added to the count. The whole argument list must
        // match, so an update with other options would not be counted.
        for (const auto& call : brew.calls()) count += call == std::vector<std::string>{"update", "--quiet"};
        return count;
    }
};

std::vector<std::string> ids(const ScanReport& report) {
    std::vector<std::string> result;
    for (const auto& package : report.packages) result.push_back(package.id());
    return result;
}

} // namespace

// Formulae and casks come from the same brew, so one index update must serve both adapters. The
// kinds go in as a set, which means the order written here has no influence; the report follows
// the order of ManagerKind.
TEST(SystemScanner, ScansHomebrewWithOneSharedRefresh) {
    ScannerFixture f;
    ScanReport report = f.scan(std::set<ManagerKind>{ManagerKind::cask, ManagerKind::brew});
    EXPECT_EQ(f.refreshes(), 1);
    // One callback for each selected manager, two here, even though both run the same program.
    EXPECT_EQ(f.finished.size(), 2u);
    ASSERT_EQ(report.managers.size(), 2u);
    const ManagerStatus& brew = report.managers[0];
    EXPECT_EQ(brew.kind, ManagerKind::brew);
    EXPECT_TRUE(brew.available);
    EXPECT_EQ(brew.executablePath, f.brew.path().string());
    EXPECT_EQ(brew.version, "4.4.12");
    EXPECT_EQ(brew.packageCount, 3);
    EXPECT_EQ(brew.outdatedCount, 1);
    EXPECT_TRUE(brew.durationMs.has_value());
    EXPECT_EQ(brew.error, std::nullopt);
    EXPECT_EQ(report.managers[1].kind, ManagerKind::cask);
    // Names are compared without regard to case: by plain bytes Banana would come before apple,
    // since capitals precede small letters in ASCII.
    EXPECT_EQ(ids(report), (std::vector<std::string>{"brew:apple", "brew:Banana", "brew:zed", "cask:alpha"}));
    EXPECT_TRUE(report.outdatedChecked);
    EXPECT_EQ(report.schemaVersion, 1);

    // Casks alone must refresh too, so the update cannot hang on the formula adapter being
    // selected. A second fixture gives a new call log, which keeps the first scan's update out of
    // the count.
    ScannerFixture casksOnly;
    casksOnly.scan(std::set<ManagerKind>{ManagerKind::cask});
    EXPECT_EQ(casksOnly.refreshes(), 1);
}

TEST(SystemScanner, RefreshesOnlyWhenCheckingAndAllowed) {
    // Each row holds checkOutdated, refreshIndex and the expected number of updates. The last row
    // shows that permission to refresh is not enough: without an outdated check the index is left
    // alone.
    const std::tuple<bool, bool, int> cases[] = {{true, true, 1}, {true, false, 0}, {false, true, 0}};
    for (const auto& [check, refresh, expected] : cases) {
        ScannerFixture f;
        ScanOptions options;
        options.checkOutdated = check;
        options.refreshIndex = refresh;
        ScanReport report = f.scan(std::set<ManagerKind>{ManagerKind::brew}, options);
        EXPECT_EQ(f.refreshes(), expected) << check << refresh;
        EXPECT_EQ(report.outdatedChecked, check);
    }
}

TEST(SystemScanner, ReportsMissingFailingAndHangingManagers) {
    ScannerFixture f(false);
    // The update fails as well, but the scan goes on to the listings, and the error reported below
    // is that of the listing, not of the update.
    f.brew.on("update --quiet", {"", "", 1});
    f.brew.on("info --json=v2 --installed --formula", {"", "Error: boom\nsecond\n", 1});
    // The answer takes 5 seconds against the timeout of 1 second set below, so the listing is cut
    // off although it would have ended with code 0.
    f.brew.on("info --json=v2 --installed --cask", {"", "", 0, 5.0});
    ScanOptions options;
    options.timeout = std::chrono::seconds(1);
    // No fake port exists in the bin directory, which makes it the missing manager of the three.
    ScanReport report = f.scan(std::set<ManagerKind>{ManagerKind::brew, ManagerKind::cask, ManagerKind::port}, options);
    ASSERT_EQ(report.managers.size(), 3u);
    const ManagerStatus& brew = report.managers[0];
    EXPECT_TRUE(brew.available);
    // The two lines of error output are joined with a bar, so the message fits on one line.
    EXPECT_EQ(brew.error, "`brew info --json=v2 --installed --formula` exited with code 1: Error: boom | second");
    EXPECT_EQ(brew.packageCount, std::nullopt);
    EXPECT_EQ(brew.outdatedCount, std::nullopt);
    // The version comes from its own call and survives a failed listing, whereas the counts above
    // stay empty instead of turning into a misleading zero.
    EXPECT_EQ(brew.version, "4.4.12");
    EXPECT_TRUE(brew.durationMs.has_value());
    EXPECT_EQ(report.managers[1].error, "`brew info --json=v2 --installed --cask` timed out after 1s");
    const ManagerStatus& port = report.managers[2];
    // Comparing the whole status shows that a missing manager carries no error: not being
    // installed is a normal state, not a failure.
    EXPECT_EQ(port, ManagerStatus(ManagerKind::port, false, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                  std::nullopt, std::nullopt, std::nullopt, std::nullopt));
    EXPECT_TRUE(report.packages.empty());
}

TEST(SystemScanner, LaysTheToolsPinsOverPackages) {
    ScannerFixture f;
    // The store uses the same default location as the scanner's own store, so pins written here
    // are read by the scan below.
    PinStore store(PinStore::defaultURL(f.test.context));
    store.pin(ManagerKind::brew, "zed");
    store.pin(ManagerKind::brew, "apple");
    // A pin for a package that was not scanned must neither fail nor add anything to the report.
    store.pin(ManagerKind::npm, "nothing");
    std::optional<fs::path> unreadable;
    ScanReport report = f.scan(std::set<ManagerKind>{ManagerKind::brew}, {},
                               [&](const fs::path& file, const LocalizedError&) { unreadable = file; });
    EXPECT_FALSE(unreadable);
    EXPECT_EQ(report.packages[0].pin, ManagedPackage::PinState::brindlewick); // apple
    EXPECT_EQ(report.packages[1].pin, ManagedPackage::PinState::unpinned);    // Banana
    EXPECT_EQ(report.packages[2].pin, ManagedPackage::PinState::native);      // zed keeps Homebrew's pin

    // Broken JSON costs the pins but not the scan: the callback receives the file's path, apple
    // loses its pin, and the three packages are still listed.
    f.dir.write("config/pins.json", "{not json");
    report = f.scan(std::set<ManagerKind>{ManagerKind::brew}, {},
                    [&](const fs::path& file, const LocalizedError&) { unreadable = file; });
    EXPECT_EQ(unreadable, f.dir / "config" / "pins.json");
    EXPECT_EQ(report.packages[0].pin, ManagedPackage::PinState::unpinned);
    EXPECT_EQ(report.packages.size(), 3u);
}

TEST(SystemScanner, PinsMatchCanonicallyEquivalentIds) {
    auto make = [](ManagerKind kind, const std::string& id) {
        return ManagedPackage(kind, id, std::nullopt, "1", std::nullopt, false, {}, {}, std::nullopt, std::nullopt,
                              std::nullopt, std::nullopt, false, {});
    };
    // The first name is "cafe" followed by a combining accent, the pin below uses the single
    // precomposed letter. Their bytes differ but they are canonically equivalent, so they must
    // match, while the plain "cafe" must not.
    std::vector<ManagedPackage> packages{make(ManagerKind::npm, "cafe\u0301"), make(ManagerKind::npm, "cafe")};
    SystemScanner::applyPins(packages, {"npm:caf\u00e9"});
    EXPECT_TRUE(packages[0].pin.isPinned);
    EXPECT_FALSE(packages[1].pin.isPinned);
}

TEST(SystemScanner, SortsByManagerThenLowerCasedName) {
    auto make = [](ManagerKind kind, const std::string& id, const std::string& name) {
        return ManagedPackage(kind, id, name, "1", std::nullopt, false, {}, {}, std::nullopt, std::nullopt,
                              std::nullopt, std::nullopt, false, {});
    };
    // Lower-cased, the brew names read zed, foo, apple, foo, banana, which gives the ids 3, 5, 2,
    // 4, 1. "foo" and "Foo" are equal keys, so 2 stays ahead of 4 as scanned. The cask named "a"
    // still comes last, because the manager is compared before the name.
    std::vector<ManagedPackage> packages{make(ManagerKind::cask, "a", "a"),   make(ManagerKind::brew, "1", "Zed"),
                                         make(ManagerKind::brew, "2", "foo"), make(ManagerKind::brew, "3", "apple"),
                                         make(ManagerKind::brew, "4", "Foo"), make(ManagerKind::brew, "5", "Banana")};
    SystemScanner::sortPackages(packages);
    std::vector<std::string> order;
    for (const auto& p : packages) order.push_back(p.id());
    EXPECT_EQ(order, (std::vector<std::string>{"brew:3", "brew:5", "brew:2", "brew:4", "brew:1", "cask:a"}));
}

// The order of the names' whole bytes after lower-casing, beyond what their first bytes tell apart: long
// names that share a start (Homebrew's "python-packaging…", npm's scoped names), a name that begins another,
// a name with a NUL byte, names outside ASCII (lower-cased by ICU, canonical, then by their UTF-8 bytes) and
// equal keys in their scanned order.
TEST(SystemScanner, SortsNamesByAllTheirBytes) {
    // The name with a NUL needs its explicit length of 3: built from the bare literal, the string
    // would end at the NUL and equal "ab".
    std::vector<std::string> scanned = {"python-packaging-tools",
                                        "@types/node-fetch-extra",
                                        "Python-Packaging-Aaa",
                                        "node",
                                        std::string("ab\0", 3),
                                        "ab",
                                        "\u00c9clair",
                                        "zsh",
                                        "@types/node-fetch",
                                        "e\u0301clair-b",
                                        "python-packaging-tool",
                                        "NODE"};
    std::vector<ManagedPackage> packages;
    // The index becomes the id, so the ids follow the scanned order and cannot bring about the
    // expected order by themselves.
    for (size_t i = 0; i < scanned.size(); ++i)
        packages.push_back(ManagedPackage(ManagerKind::npm, std::to_string(i), scanned[i], "1", std::nullopt, false, {},
                                          {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, {}));
    SystemScanner::sortPackages(packages);
    std::vector<std::string> order;
    for (const auto& package : packages) order.push_back(package.name);
    EXPECT_EQ(order,
              (std::vector<std::string>{"@types/node-fetch", "@types/node-fetch-extra", "ab", std::string("ab\0", 3),
                                        "node", "NODE", "Python-Packaging-Aaa", "python-packaging-tool",
                                        "python-packaging-tools", "zsh", "\u00c9clair", "e\u0301clair-b"}));
}

// Many records in a scrambled order: the records are moved along the permutation's cycles, and every one
// must arrive at its place whole.
TEST(SystemScanner, SortsManyRecordsIntoPlace) {
    // Multiples of three are casks, which makes 100 casks and 200 formulae, mixed throughout the
    // input.
    auto kindOf = [](int n) { return n % 3 == 0 ? ManagerKind::cask : ManagerKind::brew; };
    // Adding 1000 gives each number four digits, p1000 to p1299, so the order of the texts equals
    // the order of the numbers.
    auto nameOf = [](int n) { return "p" + std::to_string(1000 + n); };
    std::vector<ManagedPackage> packages;
    for (int i = 0; i < 300; ++i) {
        // 137 and 300 have no common factor, so i * 137 modulo 300 hits each number from 0 to 299
        // once: 0, 137, 274, 111 and so on.
        int n = (i * 137) % 300; // every number once, scrambled
        packages.push_back(ManagedPackage(kindOf(n), nameOf(n), nameOf(n), std::to_string(n), std::nullopt, false, {},
                                          {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, {}));
    }
    SystemScanner::sortPackages(packages);
    std::vector<std::string> expected, order;
    for (ManagerKind kind : {ManagerKind::brew, ManagerKind::cask})
        for (int n = 0; n < 300; ++n)
            if (kindOf(n) == kind) expected.push_back(ManagedPackage::makeID(kind, nameOf(n)));
    for (const auto& package : packages) {
        order.push_back(package.id());
        // The version holds the number the record was made from. If a move had mixed the fields of
        // two records, the name computed from it would no longer fit.
        EXPECT_EQ(package.name, nameOf(std::stoi(package.installedVersion)));
    }
    EXPECT_EQ(order, expected);
}

TEST(SystemScanner, EmptySelectionScansNothing) {
    ScannerFixture f;
    // An empty set means no manager, unlike nullopt, which selects them all. Not even brew's
    // version may be asked for.
    ScanReport report = f.scan(std::set<ManagerKind>{});
    EXPECT_TRUE(report.managers.empty());
    EXPECT_TRUE(report.packages.empty());
    EXPECT_TRUE(f.finished.empty());
    EXPECT_TRUE(f.brew.calls().empty());
}

TEST(SystemScanner, FillsMissingInstallDatesFromTheFileSystem) {
    ScannerFixture f;
    FakeProgram marker(f.dir / "bin", "marker");
    fs::path file = f.dir.write("installed-here", "");
    ScanReport report = f.scanner({std::make_shared<MarkerAdapter>(file)}).scan(std::nullopt, {});
    ASSERT_EQ(report.packages.size(), 2u);
    EXPECT_EQ(report.packages[0].installedAt, Date(std::chrono::seconds(1000)));
    EXPECT_EQ(report.packages[0].metadata.count("installedAtSource"), 0u);
    // Not every file system records a creation time. Without one both sides are empty and still
    // equal, and the note about the source is checked only when there is a date.
    auto created = UsageHints::creationDate(file);
    EXPECT_EQ(report.packages[1].installedAt, created);
    if (created) {
        EXPECT_EQ(report.packages[1].metadata.at("installedAtSource"), "filesystem");
    }
}

// A tool that lies in Homebrew's Cellar is updated by brew, so its own newest release is of no use
// there. The rule goes by the executable's path: both adapters are of the same class and differ
// only in where their program lies.
TEST(SystemScanner, AsksForTheNewestReleaseOnlyOfOwnInstallations) {
    ScannerFixture f;
    FakeProgram own(f.dir / "bin", "marker");
    FakeProgram cellar(f.dir / "Cellar" / "tool" / "bin", "cellared");
    auto ownAdapter = std::make_shared<MarkerAdapter>(f.dir / "x");
    auto cellarAdapter = std::make_shared<MarkerAdapter>(f.dir / "x", (f.dir / "Cellar/tool/bin/cellared").string());
    struct Case {
        // Held as MarkerAdapter rather than the base class, so the test can read the counter
        // afterwards.
        std::shared_ptr<MarkerAdapter> adapter;
        bool check;
        std::optional<std::string> latest;
    };
    const Case cases[] = {
        {ownAdapter, true, "9.9"}, {ownAdapter, false, std::nullopt}, {cellarAdapter, true, std::nullopt}};
    for (const auto& c : cases) {
        ScanOptions options;
        options.checkOutdated = c.check;
        ScanReport report = f.scanner({c.adapter}).scan(std::nullopt, options);
        EXPECT_EQ(report.managers.at(0).latestVersion, c.latest);
        // Detection must apply the same rule as a full scan, so both are run for each case and
        // compared with the same value.
        auto detected = f.scanner({c.adapter}).detectManagers(std::nullopt, c.check);
        EXPECT_EQ(detected.at(0).latestVersion, c.latest);
    }
    // Zero after both a scan and a detection with checking on: the question was never put, rather
    // than asked and thrown away.
    EXPECT_EQ(cellarAdapter->latestAsked, 0);
}

TEST(SystemScanner, DetectsManagersWithoutListingPackages) {
    ScannerFixture f;
    auto statuses = f.scanner().detectManagers(std::nullopt, false);
    ASSERT_EQ(statuses.size(), SystemScanner::defaultAdapters(f.test.context).size());
    EXPECT_EQ(statuses[0].kind, ManagerKind::brew);
    EXPECT_TRUE(statuses[0].available);
    EXPECT_EQ(statuses[0].version, "4.4.12");
    EXPECT_EQ(statuses[0].packageCount, std::nullopt);
    EXPECT_TRUE(statuses[0].durationMs.has_value());
    // Strictly ascending kinds prove the order and also rule out a kind reported twice.
    for (size_t i = 1; i < statuses.size(); ++i) EXPECT_LT(statuses[i - 1].kind, statuses[i].kind);
    for (const auto& call : f.brew.calls()) EXPECT_EQ(call, std::vector<std::string>{"--version"});
    EXPECT_TRUE(f.scanner().detectManagers(std::set<ManagerKind>{}, true).empty());
}

TEST(SystemScanner, ATextThatCannotBeAVersionIsNoNewestVersion) {
    ScannerFixture f(false);
    // brew calls all three formulae outdated, but 200 digits and a text with a blank are not
    // accepted as versions. Such a package must lose the outdated flag along with the version,
    // since there would be nothing to update to.
    std::string longVersion(200, '1');
    f.brew.on("info --json=v2 --installed --formula", {R"({"formulae":[
                  {"name":"long","full_name":"long","versions":{"stable":")" +
                                                       longVersion + R"("},"outdated":true,
                   "installed":[{"version":"1.0"}]},
                  {"name":"blank","full_name":"blank","versions":{"stable":"2.0 beta"},"outdated":true,
                   "installed":[{"version":"1.0"}]},
                  {"name":"fine","full_name":"fine","versions":{"stable":"2.0"},"outdated":true,
                   "installed":[{"version":"1.0"}]}]})"});
    ScanOptions options;
    // This fixture has no scripted answer for the index update, so the refresh is switched off.
    options.refreshIndex = false;
    auto report = f.scan(std::set<ManagerKind>{ManagerKind::brew}, options);
    ASSERT_EQ(report.packages.size(), 3u);
    for (const auto& package : report.packages) {
        SCOPED_TRACE(package.identifier());
        bool fine = package.identifier() == "fine";
        EXPECT_EQ(package.latestVersion, fine ? std::optional<std::string>("2.0") : std::nullopt);
        EXPECT_EQ(package.isOutdated, fine);
    }
}

// Every kind the tool knows is served by exactly one built-in adapter and has its facts: a raw value that reads
// back, a name in both languages, a symbol, and exactly one group (package manager or install source); only a
// package manager installs by name.
TEST(SystemScanner, EveryKindHasOneAdapterAndItsFacts) {
    TempDir dir;
    TestContext test{dir};
    std::map<ManagerKind, int> adapters;
    for (const auto& adapter : SystemScanner::defaultAdapters(test.context)) ++adapters[adapter->kind()];
    const auto& managers = ManagerKinds::packageManagers();
    const auto& sources = ManagerKinds::installSources();
    // Equal sums alone would allow a kind in both groups and another in neither. The check inside
    // the loop that exactly one of the two holds closes that gap.
    EXPECT_EQ(managers.size() + sources.size(), ManagerKinds::allCases().size());
    for (auto kind : ManagerKinds::allCases()) {
        std::string raw = ManagerKinds::rawValue(kind);
        // The map creates a zero entry for a kind no adapter serves, so a gap fails here as 0
        // instead of going unnoticed.
        EXPECT_EQ(adapters[kind], 1) << raw;
        EXPECT_EQ(ManagerKinds::fromRawValue(raw), kind) << raw;
        EXPECT_FALSE(ManagerKinds::displayName(kind, false).empty()) << raw;
        EXPECT_FALSE(ManagerKinds::displayName(kind, true).empty()) << raw;
        EXPECT_FALSE(ManagerKinds::symbolName(kind).empty()) << raw;
        bool manager = std::count(managers.begin(), managers.end(), kind) == 1;
        bool source = std::count(sources.begin(), sources.end(), kind) == 1;
        EXPECT_NE(manager, source) << raw;
        EXPECT_EQ(ManagerKinds::isPackageManager(kind), manager) << raw;
        // The rule runs one way: what can be installed by name must be a package manager, but a
        // package manager need not be installable.
        if (ManagerKinds::isInstallable(kind)) EXPECT_TRUE(manager) << raw;
    }
    // After the loop the map has an entry for each known kind, so a larger size would mean an
    // adapter whose kind is not in the list.
    EXPECT_EQ(adapters.size(), ManagerKinds::allCases().size());
}
