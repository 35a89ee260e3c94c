// Installer packages from a fake `pkgutil` and receipts read for real from a temporary receipts folder.
#include <gtest/gtest.h>

#include <cstdlib>

#include <fstream>

#include <plist/plist.h>

#include "TestSupport.hpp"
#include "core/adapters/sources/InstallerPackageAdapter.hpp"
#include "core/process/ProcessRunner.hpp"
#include "models/DetailSection.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;

namespace {

// A receipt in the binary form; `installed` is seconds since 2001 when given.
void receipt(const fs::path& folder, const std::string& id, const std::optional<std::string>& version,
             std::optional<int> installed, const std::optional<std::string>& prefix = std::nullopt) {
    // Absent arguments leave their key out entirely, so a test can tell a missing value from an
    // empty one. InstallProcessName is written in every receipt.
    plist_t root = plist_new_dict();
    if (version) plist_dict_set_item(root, "PackageVersion", plist_new_string(version->c_str()));
    if (installed) plist_dict_set_item(root, "InstallDate", plist_new_date(*installed, 0));
    if (prefix) plist_dict_set_item(root, "InstallPrefixPath", plist_new_string(prefix->c_str()));
    plist_dict_set_item(root, "InstallProcessName", plist_new_string("installer"));
    char* bytes = nullptr;
    uint32_t length = 0;
    // libplist allocates the bytes apart from the tree, so buffer and root are freed separately;
    // nodes put into the dictionary belong to it.
    plist_to_bin(root, &bytes, &length);
    fs::create_directories(folder);
    std::ofstream(folder / (id + ".plist"), std::ios::binary).write(bytes, length);
    std::free(bytes);
    plist_free(root);
}

} // namespace

TEST(InstallerPackages, ReceiptsGroupedAndSorted) {
    TempDir dir;
    fs::path receipts = dir / "receipts";
    // These two differ only in a long numeric ending and become one package. The ending 12345 has
    // five digits and stays a package of its own, while the six digits of org.none.111111 are
    // enough to group.
    receipt(receipts, "com.vendor.tool.20230101120000", "1.0", 700000000);
    receipt(receipts, "com.vendor.tool.20240315093000", "2.0", 800000000, "Applications");
    receipt(receipts, "com.vendor.tool.12345", "5", std::nullopt, "/");
    receipt(receipts, "com.applesoft.pkg", "3", std::nullopt);
    // A receipt that cannot be parsed still leaves its package in the list, with a dash for the
    // version.
    dir.write("receipts/org.broken.plist", "not a property list");
    // The ids come unsorted, with an empty one and one from Apple, which both disappear.
    // com.applesoft.pkg stays, so the Apple prefix has to match with its dot.
    auto packages = InstallerPackageAdapter::packages(
        {"org.broken", "com.vendor.tool.20240315093000", "com.apple.pkg.Safari", "", "com.vendor.tool.20230101120000",
         "com.applesoft.pkg", "com.vendor.tool.12345", "org.none.111111", "org.none.222222"},
        receipts);
    std::vector<std::string> ids;
    for (const auto& package : packages) ids.push_back(package.identifier());
    EXPECT_EQ(ids, (std::vector<std::string>{"com.applesoft.pkg", "com.vendor.tool.12345",
                                             "com.vendor.tool.20240315093000", "org.broken", "org.none.111111"}));
    // The receipt with the later install date speaks for the group: 800000000 beats 700000000, so
    // version, prefix and identifier come from the 2024 one.
    const auto& grouped = packages[2];
    EXPECT_EQ(grouped.installedVersion, "2.0");
    EXPECT_EQ(grouped.metadataEntry("receipts"), "2");
    EXPECT_EQ(grouped.metadataEntry("installPrefix"), "/Applications");
    EXPECT_EQ(grouped.metadataEntry("installedBy"), "installer");
    // Receipts count from 2001 and Date from 1970; 978307200 seconds lie between the two.
    EXPECT_EQ(grouped.installedAt, Date(std::chrono::seconds(978307200 + 800000000)));
    EXPECT_EQ(packages[1].metadataEntry("installPrefix"), "//");
    // The count is stored only when several receipts were merged.
    EXPECT_FALSE(packages[1].metadataEntry("receipts"));
    EXPECT_EQ(packages[3].installedVersion, "–");
    EXPECT_FALSE(packages[3].installedAt);
    EXPECT_EQ(packages[4].metadataEntry("receipts"), "2"); // no dates: the first in pkgutil's order
    EXPECT_TRUE(packages[0].requiresPrivileges);
}

TEST(InstallerPackages, ScanAndDetailsThroughAFakePkgutil) {
    L10n::setOverride(AppLanguage::en);
    TempDir dir;
    FakeProgram pkgutil(dir / "bin", "pkgutil");
    // The answer mixes line endings and ends in an empty line; after the Apple id is left out too,
    // one package remains.
    pkgutil.on("--pkgs", {"com.apple.pkg.Core\r\ncom.vendor.app\n\n"});
    std::string files;
    // Enough lines to go over the display limit: the title counts all 5000, while the text stops
    // after 3000 and reports the other 2000.
    for (int index = 0; index < 5000; ++index) files += "Applications/Vendor.app/file" + std::to_string(index) + "\n";
    pkgutil.on("--files com.vendor.app", {files});
    pkgutil.on("--pkg-info-plist com.vendor.app",
               {R"(<?xml version="1.0"?><plist version="1.0"><dict><key>pkgid</key><string>com.vendor.app</string>)"
                R"(<key>pkg-version</key><string>4.1</string></dict></plist>)"});
    // Both answers for this id are unusable in different ways: output that is no property list,
    // and a failing exit code.
    pkgutil.on("--pkg-info-plist com.vendor.broken", {"no plist"});
    pkgutil.on("--files com.vendor.broken", {"", "", 1});
    ProcessRunner runner(std::map<std::string, std::string>{}, ProcessRunner::Duration(20));
    ManagerContext context;
    context.executable = pkgutil.path();
    // The context only points to the runner, which therefore has to outlive every call made with
    // it.
    context.runner = &runner;
    InstallerPackageAdapter adapter;

    auto packages = adapter.scan(context);
    ASSERT_EQ(packages.size(), 1u);
    EXPECT_EQ(packages[0].id(), "pkg:com.vendor.app");
    EXPECT_EQ(adapter.uninstallBlockReason(packages[0]),
              "installer package – use the vendor's uninstaller (files: pkgutil --files com.vendor.app)");

    auto sections = adapter.nativeDetails(packages[0], context);
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].title, "Installer receipt");
    EXPECT_EQ(sections[0].source, "pkgutil --pkg-info-plist com.vendor.app");
    EXPECT_EQ(sections[0].fields[1].key, "pkgid");
    EXPECT_EQ(sections[1].title, "Installed files (5000)");
    // The file list is carried as text, not as key and value fields.
    EXPECT_TRUE(sections[1].fields.empty());
    EXPECT_NE(sections[1].text->find("… (2000 more lines)"), std::string::npos);

    // Built by hand because this id is not among those the fake lists, so no scan would return it.
    ManagedPackage broken(ManagerKind::pkg, "com.vendor.broken", std::nullopt, "–", std::nullopt, false,
                          ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::explicit_,
                          std::vector<std::string>{}, std::nullopt, std::nullopt, std::nullopt, true, {});
    // Details are optional, so failed lookups drop their sections instead of throwing; a failed
    // scan, checked at the end, does throw.
    EXPECT_TRUE(adapter.nativeDetails(broken, context).empty());
    L10n::setOverride(AppLanguage::de);
    // The same package gives a German title, so titles are put together when details are
    // requested, not when scanning.
    EXPECT_EQ(adapter.nativeDetails(packages[0], context)[1].title, "Installierte Dateien (5000)");
    L10n::setOverride(AppLanguage::en);

    FakeProgram failing(dir / "failing", "pkgutil");
    // Answers whatever the adapter asks with a failure, so the check does not depend on the exact
    // arguments.
    failing.otherwise({"", "boom", 1});
    context.executable = failing.path();
    EXPECT_ANY_THROW(adapter.scan(context));
}
