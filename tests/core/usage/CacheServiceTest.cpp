// The cache service on real folders under a temporary home: cache folder sizes, the npx cache listing with
// the packages of each folder, choosing folders by hash or package name, and moves into the Trash that never
// replace what is there.
#include <gtest/gtest.h>

#include "TestSupport.hpp"
#include "core/usage/CacheService.hpp"
#include "core/usage/UsageAnalyzer.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;

namespace {

// The members are initialised in the order they are declared, and each builds on earlier ones:
// home on dir, npx and service on home. Reordering them would read members that are not yet
// constructed. The clock callback holds this, so a fixture must stay where it was created and not
// be copied.
struct Npx {
    TempDir dir;
    fs::path home = dir / "home";
    fs::path npx = home / ".npm/_npx";
    Date now = *dates::parseISO8601("2026-03-04T05:06:07Z");
    CacheService service{home, [this] { return now; }};

    // The package.json text is written as given, so a test can pass broken JSON. The bytes go into
    // a file below node_modules and only serve to give the folder a size.
    fs::path folder(const std::string& hash, const std::string& packageJSON, std::size_t bytes) {
        dir.write("home/.npm/_npx/" + hash + "/package.json", packageJSON);
        dir.write("home/.npm/_npx/" + hash + "/node_modules/x/index.js", std::string(bytes, 'j'));
        return npx / hash;
    }
    // Keeps the order of the entries, so comparing the result also checks how the service sorts or
    // chooses them.
    std::vector<std::string> hashes(const std::vector<NpxCacheList::Entry>& entries) const {
        std::vector<std::string> result;
        for (const auto& entry : entries) result.push_back(entry.hash);
        return result;
    }
};

} // namespace

TEST(CacheService, NpxPackagesFromPackageJSON) {
    TempDir dir;
    struct Case {
        std::string content;
        std::vector<std::string> packages;
    };
    // The packages come back sorted by name, not in file order: b, A, create-vite gives A, b,
    // create-vite. One version that is not a string discards the whole list, so the valid a@1 is
    // lost along with b. Any other shape of content gives an empty list rather than an error.
    const Case cases[] = {
        {R"({"dependencies":{"b":"^1.0.0","A":"2","create-vite":"^5.2.0"}})",
         {"A@2", "b@^1.0.0", "create-vite@^5.2.0"}},
        {R"({"dependencies":{"a":"1","b":2}})", {}},
        {R"({"dependencies":["a"]})", {}},
        {R"({"name":"x"})", {}},
        {"not json", {}},
        {"[1]", {}},
    };
    for (const auto& c : cases) {
        dir.write("f/package.json", c.content);
        EXPECT_EQ(CacheService::npxPackages(dir / "f"), c.packages) << c.content;
    }
    EXPECT_TRUE(CacheService::npxPackages(dir / "missing").empty());
}

TEST(CacheService, NpxEntriesLargestFirstWithoutFilesOrHiddenFolders) {
    Npx t;
    // Nothing has been written yet, so the npx folder does not even exist; that reads as an empty
    // list.
    EXPECT_TRUE(t.service.npxEntries().entries.empty());
    t.folder("aaaa1111", R"({"dependencies":{"cowsay":"^1.6.0"}})", 1000);
    t.folder("bbbb2222", "broken", 90000);
    t.folder(".hidden", "{}", 10);
    t.dir.write("home/.npm/_npx/plain-file", "x");
    NpxCacheList list = t.service.npxEntries();
    // The larger folder comes first although it was created second and sorts later by name. Its
    // unreadable package.json costs it only the package names, not its place in the list. ASSERT
    // is used because the lines below index both entries.
    ASSERT_EQ(t.hashes(list.entries), (std::vector<std::string>{"bbbb2222", "aaaa1111"}));
    EXPECT_TRUE(list.entries[0].packages.empty());
    EXPECT_EQ(list.entries[1].packages, (std::vector<std::string>{"cowsay@^1.6.0"}));
    // The size is the space allocated on disk for the whole folder, package.json included, and not
    // the 1000 bytes written.
    EXPECT_EQ(list.entries[1].sizeBytes, *UsageAnalyzer::allocatedSize(t.npx / "aaaa1111"));
    EXPECT_EQ(list.entries[1].path, (t.npx / "aaaa1111").string());
    EXPECT_TRUE(list.entries[1].modifiedAt.has_value());
    // The total covers just the listed entries, so the hidden folder and the plain file add
    // nothing to it.
    EXPECT_EQ(list.totalBytes, list.entries[0].sizeBytes + list.entries[1].sizeBytes);
}

TEST(CacheService, ClearChoosesByHashOrPackageName) {
    Npx t;
    t.folder("ab12", R"({"dependencies":{"create-vite":"^5.2.0"}})", 3000);
    t.folder("ab34", R"({"dependencies":{"create-vite-extra":"1"}})", 2000);
    t.folder("cd56", R"({"dependencies":{"@scope/tool":"2","create-vite":"4"}})", 1000);
    struct Case {
        std::vector<std::string> selectors;
        std::vector<std::string> chosen;
    };
    // A selector matches the beginning of a hash, so "ab" takes ab12 and ab34, but a package name
    // only as a whole: "create-vite" leaves out create-vite-extra, and "@scope" does not find
    // @scope/tool. Case matters. No selectors, or an empty one, choose everything. A folder
    // matched by two selectors is chosen once.
    const Case cases[] = {
        {{}, {"ab12", "ab34", "cd56"}},
        {{""}, {"ab12", "ab34", "cd56"}},
        {{"ab12"}, {"ab12"}},
        {{"ab"}, {"ab12", "ab34"}},
        {{"create-vite"}, {"ab12", "cd56"}},
        {{"create-vite", "ab12"}, {"ab12", "cd56"}},
        {{"@scope/tool"}, {"cd56"}},
        {{"@scope"}, {}},
        {{"AB12"}, {}},
    };
    for (const auto& c : cases) {
        // With true nothing is moved and moved lists what would be, so all cases can share the
        // same three folders.
        auto cleared = t.service.clearNpx(c.selectors, true);
        EXPECT_EQ(t.hashes(cleared.moved), c.chosen) << ::testing::PrintToString(c.selectors);
        // A selector that chooses nothing is named, and then nothing is chosen at all.
        EXPECT_EQ(cleared.unmatched, c.chosen.empty() ? c.selectors : std::vector<std::string>{})
            << ::testing::PrintToString(c.selectors);
    }
    // This time the call is a real one, yet nothing moves: "create-vite" matches two folders, but
    // the unmatched selectors stop the whole request. They are reported in the order given, with
    // the repeated "nothing" named once.
    auto partly = t.service.clearNpx({"create-vite", "nothing", "AB12", "nothing"}, false);
    EXPECT_TRUE(partly.moved.empty());
    EXPECT_EQ(partly.unmatched, (std::vector<std::string>{"nothing", "AB12"}));
    EXPECT_TRUE(fs::exists(t.npx / "ab12"));
    EXPECT_TRUE(fs::exists(t.npx / "ab12")) << "a dry run moves nothing";
}

TEST(CacheService, ClearMovesIntoTheTrashWithoutReplacing) {
    Npx t;
    t.folder("ab12", R"({"dependencies":{"cowsay":"1"}})", 3000);
    t.folder("cd34", R"({"dependencies":{"cowsay":"2"}})", 1000);
    // Something of the first name is in the Trash already; it stays as it is.
    t.dir.write("home/.Trash/ab12", "someone else's");
    auto cleared = t.service.clearNpx({"cowsay"}, false);
    EXPECT_EQ(t.hashes(cleared.moved), (std::vector<std::string>{"ab12", "cd34"}));
    EXPECT_TRUE(cleared.notMoved.empty());
    EXPECT_FALSE(fs::exists(t.npx / "ab12"));
    EXPECT_FALSE(fs::exists(t.npx / "cd34"));
    EXPECT_EQ(t.dir.read("home/.Trash/ab12"), "someone else's");
    EXPECT_TRUE(fs::exists(t.home / ".Trash/cd34/package.json"));
    bool renamed = false;
    // The folder that clashes gets a new name starting with "ab12 ", space included; what follows
    // is left open here. Looking for package.json inside proves that the entry is the moved folder
    // and not some other item.
    for (const auto& entry : fs::directory_iterator(t.home / ".Trash"))
        if (entry.path().filename().string().rfind("ab12 ", 0) == 0 && fs::exists(entry.path() / "package.json"))
            renamed = true;
    EXPECT_TRUE(renamed);
}

TEST(CacheService, SizesOfTheCacheTable) {
    TempDir dir;
    fs::path home = dir / "home";
    dir.write("home/.cache/uv/a", std::string(9000, 'u'));
    dir.write("home/Library/Caches/uv/b", std::string(5000, 'u'));
    dir.write("home/.cargo/registry/cache/c", std::string(20000, 'c'));
    fs::create_directories(home / "Library/Caches/pip");
    CacheService service(home);

    CacheSizes all = service.sizes(std::nullopt);
    // Three entries are one cargo folder and two for uv; the empty pip folder is left out.
    ASSERT_EQ(all.caches.size(), 3u);
    EXPECT_EQ(all.caches[0].manager, ManagerKind::cargo);
    EXPECT_EQ(all.caches[0].label, "Registry downloads");
    EXPECT_EQ(all.caches[1], (CacheSizes::Entry{ManagerKind::uv, "Cache", (home / ".cache/uv").string(),
                                                *UsageAnalyzer::allocatedSize(home / ".cache/uv")}));
    EXPECT_EQ(all.caches[2].path, (home / "Library/Caches/uv").string());
    EXPECT_EQ(all.totalBytes, all.caches[0].sizeBytes + all.caches[1].sizeBytes + all.caches[2].sizeBytes);
    // A manager can own several cache folders, and its bytes are the sum over them.
    EXPECT_EQ(all.bytes(ManagerKind::uv), all.caches[1].sizeBytes + all.caches[2].sizeBytes);

    // No set at all means every manager, while an empty set means none. A manager without a cache
    // on disk gives a total of 0.
    EXPECT_EQ(service.sizes(std::set<ManagerKind>{ManagerKind::uv}).caches.size(), 2u);
    EXPECT_TRUE(service.sizes(std::set<ManagerKind>{}).caches.empty());
    EXPECT_EQ(service.sizes(std::set<ManagerKind>{ManagerKind::docker}).totalBytes, 0);
}
