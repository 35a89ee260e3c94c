// `npx-cache` through the built binary: a real ~/.npm/_npx made by this machine's npx running a small
// package from the npm registry (skipped when the registry cannot be reached), and fixture folders for the
// texts, in English and German.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>

#include "ProgramSupport.hpp"
#include "TestSupport.hpp"
#include "core/usage/UsageAnalyzer.hpp"
#include "models/FormattedBytes.hpp"
#include "models/ManagedPackage.hpp"
#include "models/util/Text.hpp"
#include "models/BrindlewickJSON.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using json = nlohmann::json;
using Args = std::vector<std::string>;

namespace {

struct NpxTest : ::testing::Test {
    TempDir dir;
    std::map<std::string, std::string> environment = isolatedEnvironment(dir);
    fs::path npx = dir / "home/.npm/_npx";

    std::int64_t folder(const std::string& hash, const std::string& packageJSON, std::size_t bytes) {
        dir.write("home/.npm/_npx/" + hash + "/package.json", packageJSON);
        dir.write("home/.npm/_npx/" + hash + "/node_modules/p/index.js", std::string(bytes, 'j'));
        return *UsageAnalyzer::allocatedSize(npx / hash);
    }
};

} // namespace

TEST_F(NpxTest, RealNpxCacheListedMeasuredAndCleared) {
    auto programs = realPrograms({"npm", "npx", "node", "du"});
    if (programs.missing) GTEST_SKIP() << *programs.missing;
    auto js = realNpm();
    auto npxProgram = &programs["npx"];
    auto npm = registryNpmEnvironment(dir, js->npm, js->node);
    // npx keeps its folders in the npm cache, which is ~/.npm by default.
    npm["npm_config_cache"] = (dir / "home/.npm").string();
    if (auto unreachable = npmRegistryUnreachable(js->npm, npm, "semver")) GTEST_SKIP() << *unreachable;
    auto ran = againWhileTheNetworkFails([&] { return runProgram(*npxProgram, {"--yes", "semver@7", "1.2.3"}, npm); });
    ASSERT_EQ(ran.exitCode, 0) << ran.err;
    ASSERT_EQ(text::trimmed(ran.out), "1.2.3");
    ASSERT_TRUE(fs::is_directory(npx));

    auto listed = runBinary({"npx-cache", "--json"}, environment);
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    json list = BrindlewickJSON::parse(listed.out);
    ASSERT_EQ(list["entries"].size(), 1u) << listed.out;
    const json& entry = list["entries"][0];
    fs::path folder = npx / entry["hash"].get<std::string>();
    EXPECT_EQ(entry["path"], folder.string());
    EXPECT_TRUE(fs::exists(folder / "node_modules/semver/package.json"));
    ASSERT_EQ(entry["packages"].size(), 1u);
    EXPECT_TRUE(text::startsWith(entry["packages"][0].get<std::string>(), "semver@")) << entry.dump();
    EXPECT_EQ(entry["sizeBytes"], duBytes(folder));
    EXPECT_TRUE(entry["modifiedAt"].is_string());
    EXPECT_EQ(list["totalBytes"], entry["sizeBytes"]);

    // cleanup --sizes measures the same folder once, as the npx row.
    json sizes = BrindlewickJSON::parse(runBinary({"cleanup", "--sizes", "--json", "-m", "npm"}, environment).out);
    bool npxRow = false;
    for (const auto& cache : sizes["caches"])
        if (cache["label"] == "npx") npxRow = cache["sizeBytes"] == duBytes(npx);
    EXPECT_TRUE(npxRow) << sizes.dump();

    auto cleared = runBinary({"npx-cache", "clear", "semver", "--json"}, environment);
    ASSERT_EQ(cleared.exitCode, 0) << cleared.err;
    EXPECT_EQ(BrindlewickJSON::parse(cleared.out)["entries"], list["entries"]);
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(fs::exists(dir / "home/.Trash" / folder.filename() / "node_modules/semver/package.json"));
    EXPECT_EQ(runBinary({"npx-cache"}, environment).out, "The npx cache is empty.\n");
}

TEST_F(NpxTest, ListTexts) {
    EXPECT_EQ(runBinary({"npx-cache"}, environment).out, "The npx cache is empty.\n");
    EXPECT_EQ(BrindlewickJSON::parse(runBinary({"npx-cache", "list", "--json", "--compact"}, environment).out),
              BrindlewickJSON::parse(R"({"entries":[],"totalBytes":0})"));

    std::int64_t big = folder("0123456789abcdef", R"({"dependencies":{"b":"1","A":"^2.0.0"}})", 80000);
    std::int64_t small = folder("fedcba9876543210", "not json", 3000);
    auto pad = [](const std::string& text) { return text + std::string(text.size() < 9 ? 9 - text.size() : 0, ' '); };
    std::string total = formattedBytes(big + small);
    auto run = runBinary({"npx-cache"}, environment);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, pad(formattedBytes(big)) + "  A@^2.0.0, b@1  01234567\n" + pad(formattedBytes(small)) +
                           "  (unknown)  fedcba98\n2 entries, " + total +
                           " – clear with: brindlewick npx-cache clear [name]\n");
    environment["BRINDLEWICK_LANG"] = "de";
    auto german = runBinary({"npx-cache", "list"}, environment);
    EXPECT_EQ(german.out, pad(formattedBytes(big)) + "  A@^2.0.0, b@1  01234567\n" + pad(formattedBytes(small)) +
                              "  (unbekannt)  fedcba98\n2 Einträge, " + total +
                              " – leeren mit: brindlewick npx-cache clear [Name]\n");
}

// A cache folder dated beyond the clock's reach (2300) has no date, not one wrapped round to 1715.
TEST_F(NpxTest, AFolderTheClockCannotDateHasNoDate) {
    folder("0123456789abcdef", R"({"dependencies":{"b":"1"}})", 100);
    struct timespec times[2] = {{0, UTIME_OMIT}, {10413792000, 0}}; // 2300-01-01
    ASSERT_EQ(::utimensat(AT_FDCWD, (npx / "0123456789abcdef").c_str(), times, 0), 0);
    auto run = runBinary({"npx-cache", "list", "--json"}, environment);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    auto entries = BrindlewickJSON::parse(run.out).at("entries");
    ASSERT_EQ(entries.size(), 1u);
    auto date = dates::fromSeconds(std::int64_t{10413792000}); // none where the clock counts nanoseconds
    EXPECT_EQ(entries[0].at("modifiedAt"), date ? json(dates::iso8601(*date)) : json(nullptr));
}

TEST_F(NpxTest, ClearTexts) {
    std::int64_t vite = folder("aa11", R"({"dependencies":{"create-vite":"^5.2.0"}})", 20000);
    folder("bb22", R"({"dependencies":{"create-vite-extra":"1"}})", 10000);
    std::int64_t unknown = folder("cc33", "{}", 5000);

    auto dry = runBinary({"npx-cache", "clear", "create-vite", "cc", "--dry-run"}, environment);
    EXPECT_EQ(dry.exitCode, 0);
    EXPECT_EQ(dry.out, "– create-vite@^5.2.0  " + formattedBytes(vite) + "\n– cc33  " + formattedBytes(unknown) +
                           "\nWould move 2 entries (" + formattedBytes(vite + unknown) + ") to the Trash.\n");
    EXPECT_TRUE(fs::exists(npx / "aa11"));

    // A name or hash that matches no entry is an error naming it, and nothing is moved, also of what the
    // other names match.
    for (const Args& arguments : {Args{"npx-cache", "clear", "nonexistent"},
                                  Args{"npx-cache", "clear", "create-vite", "nonexistent", "--json"}}) {
        auto missing = runBinary(arguments, environment);
        EXPECT_EQ(missing.exitCode, 1);
        EXPECT_EQ(missing.err, "Error: nonexistent is not in the npx cache.\n");
        EXPECT_EQ(missing.out, "");
    }
    EXPECT_TRUE(fs::exists(npx / "aa11"));

    environment["BRINDLEWICK_LANG"] = "de";
    auto moved = runBinary({"npx-cache", "clear", "create-vite"}, environment);
    EXPECT_EQ(moved.exitCode, 0) << moved.err;
    EXPECT_EQ(moved.out, "✓ create-vite@^5.2.0  " + formattedBytes(vite) + "\n1 Einträge (" + formattedBytes(vite) +
                             ") in den Papierkorb gelegt.\n");
    EXPECT_FALSE(fs::exists(npx / "aa11"));
    EXPECT_TRUE(fs::exists(npx / "bb22"));
    EXPECT_TRUE(fs::exists(dir / "home/.Trash/aa11/package.json"));
    EXPECT_EQ(runBinary({"npx-cache", "clear", "nothing", "cc"}, environment).err,
              "Error: nothing ist nicht im npx-Cache.\n");
    EXPECT_TRUE(fs::exists(npx / "cc33"));
}

TEST_F(NpxTest, AFailedMoveEndsWithTheErrorAndNoSummary) {
    folder("aa11", "{}", 1000);
    // The Trash cannot be created: a plain file stands where it would be.
    dir.write("home/.Trash", "not a folder");
    auto run = runBinary({"npx-cache", "clear"}, environment);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(text::startsWith(run.err, "Error: ")) << run.err;
    EXPECT_TRUE(fs::exists(npx / "aa11"));
}

// A move that fails (an entry that is a mount point cannot be moved) does not end the clearing: every entry is
// tried, what went to the Trash is listed, and each entry that could not be moved is named in the run's error.
// The largest entry (moved first) and the smallest fail; the one between them is moved.
TEST_F(NpxTest, APartialClearNamesWhatMovedAndEveryEntryThatFailed) {
    PrivateMountNamespace mounts;
    if (mounts.unavailable()) GTEST_SKIP() << *mounts.unavailable();
    std::int64_t size = folder("aa11", "{}", 40000);
    folder("bb22", "{}", 1000);
    folder("dd44", "{}", 1000);
    dir.write("elsewhere/package.json", "{}");
    dir.write("elsewhere/big", std::string(80000, 'b'));
    dir.write("elsewhere2/package.json", "{}");
    auto run = mounts.runWithBindMounts({{dir / "elsewhere", npx / "bb22"}, {dir / "elsewhere2", npx / "dd44"}},
                                        BRINDLEWICK_BINARY, {"npx-cache", "clear"}, environment);
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_EQ(run.out,
              "✓ aa11  " + formattedBytes(size) + "\nMoved 1 entries (" + formattedBytes(size) + ") to the Trash.\n");
    Args errors = text::splitLines(run.err);
    ASSERT_EQ(errors.size(), 2u) << run.err;
    EXPECT_TRUE(text::startsWith(errors[0], "Error: Could not access " + (npx / "bb22").string() + ": ")) << run.err;
    EXPECT_TRUE(text::startsWith(errors[1], "Could not access " + (npx / "dd44").string() + ": ")) << run.err;
    EXPECT_FALSE(fs::exists(npx / "aa11"));
    EXPECT_TRUE(fs::exists(npx / "bb22/package.json"));
    EXPECT_TRUE(fs::exists(npx / "dd44/package.json"));
}

// A Trash the user may write but not read, as macOS keeps ~/.Trash for a terminal: the move needs neither to
// list it nor to open it, finds a free name by trying, and a Trash it may not write is named as that.
TEST_F(NpxTest, AWriteOnlyTrashTakesTheEntry) {
    UnprivilegedUser user;
    if (user.unavailable()) GTEST_SKIP() << *user.unavailable();
    struct Case {
        std::string name;
        fs::perms trashMode;
        bool moved;
    };
    const Case cases[] = {
        {"write-only Trash (mode 0333)",
         fs::perms::owner_write | fs::perms::owner_exec | fs::perms::group_write | fs::perms::group_exec |
             fs::perms::others_write | fs::perms::others_exec,
         true},
        {"Trash that may not be written (mode 0555)",
         fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
             fs::perms::others_read | fs::perms::others_exec,
         false},
    };
    for (const auto& c : cases) {
        fs::remove_all(dir / "home");
        environment = isolatedEnvironment(dir);
        std::int64_t size = folder("aa11", "{}", 1000);
        // An entry of the same name lies in the Trash already.
        dir.write("home/.Trash/aa11/earlier", "earlier");
        user.giveTo(dir.path());
        fs::permissions(dir / "home/.Trash", c.trashMode);

        auto run = user.runBinary({"npx-cache", "clear", "aa11"}, environment);
        fs::permissions(dir / "home/.Trash", fs::perms::owner_all);
        EXPECT_EQ(dir.read("home/.Trash/aa11/earlier"), "earlier") << c.name;
        std::vector<std::string> arrived;
        for (const auto& entry : fs::directory_iterator(dir / "home/.Trash"))
            if (fs::exists(entry.path() / "package.json")) arrived.push_back(entry.path().filename().string());
        if (c.moved) {
            EXPECT_EQ(run.exitCode, 0) << c.name << "\n" << run.err;
            EXPECT_EQ(run.out, "✓ aa11  " + formattedBytes(size) + "\nMoved 1 entries (" + formattedBytes(size) +
                                   ") to the Trash.\n")
                << c.name;
            EXPECT_FALSE(fs::exists(npx / "aa11")) << c.name;
            ASSERT_EQ(arrived.size(), 1u) << c.name;
            EXPECT_TRUE(text::startsWith(arrived[0], "aa11 ")) << arrived[0];
        } else {
            EXPECT_EQ(run.exitCode, 1) << c.name;
            EXPECT_EQ(run.err, "Error: Could not access " + (npx / "aa11").string() + ": permission denied\n")
                << c.name;
            EXPECT_TRUE(fs::exists(npx / "aa11")) << c.name;
            EXPECT_EQ(arrived, std::vector<std::string>{}) << c.name;
        }
    }
}
