// Disk use per manager measured on real folders under a temporary home: Homebrew kegs split into the
// installed and older versions, language versions by their "active" mark, packages that cannot be sized,
// cache folders of the table, the order of the report.
#include <gtest/gtest.h>

#include "TestSupport.hpp"
#include "core/scanner/SystemScanner.hpp"
#include "core/usage/DiskUsageService.hpp"
#include "core/usage/UsageAnalyzer.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;

namespace {

// An adapter whose usage hints name fixed size paths, for any package, with a clean-up command unless told
// otherwise.
class SizedAdapter : public PackageManagerAdapter {
  public:
    SizedAdapter(ManagerKind kind, std::vector<fs::path> paths, bool cleansUp = true)
        : PackageManagerAdapter(kind, "tool"), paths_(std::move(paths)), cleansUp_(cleansUp) {}
    std::vector<CommandArguments> cleanupArguments(bool) const override {
        if (!cleansUp_) return {};
        return {{"cleanup"}};
    }
    std::vector<ManagedPackage> scan(const ManagerContext&) const override { return {}; }
    std::vector<CommandArguments> updateArguments(const std::vector<ManagedPackage>&) const override { return {}; }
    CommandArguments uninstallArguments(const ManagedPackage&, bool) const override { return {}; }
    UsageHints usageHints(const ManagedPackage&, const fs::path&) const override {
        UsageHints hints;
        hints.sizePaths = paths_;
        return hints;
    }

  private:
    std::vector<fs::path> paths_;
    bool cleansUp_;
};

ManagedPackage package(ManagerKind kind, const std::string& name, const std::string& version = "1.0",
                       std::map<std::string, std::string> metadata = {}) {
    return ManagedPackage(kind, name, name, version, std::nullopt, false, ManagedPackage::PinState::unpinned,
                          ManagedPackage::InstallReason::explicit_, std::nullopt, std::nullopt, std::nullopt,
                          std::nullopt, false, std::move(metadata));
}

std::int64_t sizeOf(const fs::path& path) { return UsageAnalyzer::allocatedSize(path).value_or(-1); }

} // namespace

TEST(DiskUsageService, HomebrewKegsAndLanguageVersions) {
    TempDir dir;
    dir.write("Cellar/wget/1.0/bin/wget", std::string(9000, 'o'));
    dir.write("Cellar/wget/2.0/bin/wget", std::string(20000, 'n'));
    std::int64_t cellar = sizeOf(dir / "Cellar/wget");
    std::int64_t keg = sizeOf(dir / "Cellar/wget/2.0");
    SizedAdapter brew(ManagerKind::brew, {dir / "Cellar/wget"});
    fs::path exe = dir / "bin/brew";

    EXPECT_EQ(DiskUsageService::size(package(ManagerKind::brew, "wget", "2.0"), &brew, exe),
              (DiskUsageService::PackageSize{ManagerKind::brew, keg, cellar - keg, true}));
    // Without the installed keg the whole folder is the installed version.
    EXPECT_EQ(DiskUsageService::size(package(ManagerKind::brew, "wget", "3.0"), &brew, exe),
              (DiskUsageService::PackageSize{ManagerKind::brew, cellar, 0, true}));
    // Older kegs that no clean-up command would remove are installed versions: nothing cleaning up frees.
    SizedAdapter uncleaned(ManagerKind::brew, {dir / "Cellar/wget"}, false);
    EXPECT_EQ(DiskUsageService::size(package(ManagerKind::brew, "wget", "2.0"), &uncleaned, exe),
              (DiskUsageService::PackageSize{ManagerKind::brew, cellar, 0, true}));
    // No adapter, no executable, or no size paths: not sized.
    SizedAdapter none(ManagerKind::npm, {});
    EXPECT_FALSE(DiskUsageService::size(package(ManagerKind::brew, "wget"), nullptr, exe).sized);
    EXPECT_FALSE(DiskUsageService::size(package(ManagerKind::brew, "wget"), &brew, std::nullopt).sized);
    EXPECT_FALSE(DiskUsageService::size(package(ManagerKind::npm, "x"), &none, exe).sized);
    // A missing size path is skipped; when none can be measured the package is sized with 0 bytes.
    SizedAdapter half(ManagerKind::npm, {dir / "Cellar/wget/1.0", dir / "missing"});
    EXPECT_EQ(DiskUsageService::size(package(ManagerKind::npm, "x"), &half, exe),
              (DiskUsageService::PackageSize{ManagerKind::npm, sizeOf(dir / "Cellar/wget/1.0"), 0, true}));
    SizedAdapter gone(ManagerKind::npm, {dir / "missing"});
    EXPECT_EQ(DiskUsageService::size(package(ManagerKind::npm, "x"), &gone, exe),
              (DiskUsageService::PackageSize{ManagerKind::npm, 0, 0, true}));

    // Language versions: an inactive one is an older version only where clean-up would remove it; the
    // version managers' folders are cleaned by none, so it is installed like the active one.
    struct Case {
        std::map<std::string, std::string> metadata;
        const PackageManagerAdapter* adapter;
        DiskUsageService::PackageSize expected;
    };
    std::string version = (dir / "Cellar/wget/1.0").string();
    std::int64_t bytes = sizeOf(version);
    SizedAdapter cleaned(ManagerKind::sdk, {});
    SizedAdapter kept(ManagerKind::sdk, {}, false);
    const Case cases[] = {
        {{{"path", version}, {"active", "true"}}, &cleaned, {ManagerKind::sdk, bytes, 0, true}},
        {{{"path", version}, {"active", "false"}}, &cleaned, {ManagerKind::sdk, 0, bytes, true}},
        {{{"path", version}}, &cleaned, {ManagerKind::sdk, 0, bytes, true}},
        {{{"path", version}, {"active", "false"}}, &kept, {ManagerKind::sdk, bytes, 0, true}},
        {{{"path", version}}, nullptr, {ManagerKind::sdk, bytes, 0, true}},
        {{{"path", (dir / "missing").string()}, {"active", "true"}}, &cleaned, {ManagerKind::sdk, 0, 0, false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DiskUsageService::size(package(ManagerKind::sdk, "node", "20", c.metadata), c.adapter, std::nullopt),
                  c.expected);
}

TEST(DiskUsageService, ReportAddsUpPerManagerWithCachesInOrder) {
    TempDir dir;
    fs::path home = dir / "home";
    dir.write("home/.npm/_cacache/index", std::string(30000, 'c'));
    dir.write("home/.npm/_npx/abc/package.json", std::string(8000, 'x'));
    fs::create_directories(home / "Library/Caches/pip"); // empty: not listed
    dir.write("home/.cache/uv/a", std::string(5000, 'u'));
    dir.write("home/Library/Caches/uv/b", std::string(5000, 'u'));
    dir.write("pkg/one", std::string(50000, 'p'));

    auto adapters = std::vector<std::shared_ptr<const PackageManagerAdapter>>{
        std::make_shared<SizedAdapter>(ManagerKind::brew, std::vector<fs::path>{dir / "pkg"}),
        std::make_shared<SizedAdapter>(ManagerKind::gem, std::vector<fs::path>{})};
    ActionPlanner planner(adapters, ExecutableLocator(std::map<std::string, std::string>{}, home.string()));
    ScanReport scan;
    scan.managers.push_back(
        ManagerStatus(ManagerKind::brew, true, "/x/brew", "4", 1, 0, 0, std::nullopt, std::nullopt, std::nullopt));
    scan.managers.push_back(
        ManagerStatus(ManagerKind::gem, true, "/x/gem", "3", 2, 0, 0, std::nullopt, std::nullopt, std::nullopt));
    scan.packages = {package(ManagerKind::brew, "pkg", "none"), package(ManagerKind::gem, "a"),
                     package(ManagerKind::gem, "b")};
    Date now = *dates::parseISO8601("2026-01-02T03:04:05Z");
    DiskUsageReport report = DiskUsageService(planner, home).analyze(scan, [now] { return now; });

    EXPECT_EQ(report.generatedAt, now);
    std::vector<std::string> ids;
    for (const auto& manager : report.managers) ids.push_back(manager.id());
    // brew (packages) before npm (caches) by size; uv after; gem with 0 bytes but packages last; pip dropped.
    std::int64_t brew = sizeOf(dir / "pkg");
    std::int64_t npm = sizeOf(home / ".npm/_cacache") + sizeOf(home / ".npm/_npx");
    ASSERT_GT(brew, npm);
    EXPECT_EQ(ids, (std::vector<std::string>{"brew", "npm", "uv", "gem"}));
    EXPECT_EQ(report.managers[0], (DiskUsageReport::Manager{ManagerKind::brew, 1, 0, brew, 0, {}}));
    EXPECT_EQ(report.managers[1].caches,
              (std::vector<DiskUsageReport::Cache>{
                  {"npm cache", (home / ".npm/_cacache").string(), sizeOf(home / ".npm/_cacache")},
                  {"npx", (home / ".npm/_npx").string(), sizeOf(home / ".npm/_npx")}}));
    EXPECT_EQ(report.managers[2].caches.size(), 2u);
    EXPECT_EQ(report.managers[3], (DiskUsageReport::Manager{ManagerKind::gem, 2, 2, 0, 0, {}}));
    EXPECT_EQ(report.totalBytes(), brew + npm + report.managers[2].cacheBytes());
    EXPECT_EQ(report.reclaimableBytes(), npm + report.managers[2].cacheBytes());
}

TEST(DiskUsageService, EqualTotalsFollowTheManagerOrder) {
    TempDir dir;
    fs::path home = dir / "home";
    // The same content in the npm and the Homebrew cache: equal totals.
    dir.write("home/.npm/_cacache/x", std::string(4096, 'x'));
    dir.write("home/Library/Caches/Homebrew/x", std::string(4096, 'x'));
    ActionPlanner planner({}, ExecutableLocator(std::map<std::string, std::string>{}, home.string()));
    auto report = DiskUsageService(planner, home).analyze(ScanReport(), [] { return Date(); });
    ASSERT_EQ(report.managers.size(), 2u);
    EXPECT_EQ(report.managers[0].manager, ManagerKind::brew);
    EXPECT_EQ(report.managers[1].manager, ManagerKind::npm);
    EXPECT_EQ(report.managers[0].packageCount, 0);
    EXPECT_EQ(DiskUsageService::cacheLocations().size(), 25u);
}
