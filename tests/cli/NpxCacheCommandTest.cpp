// `npx-cache` through the built binary: a real ~/.npm/_npx made by this machine's npx running a small
// package from the npm registry (skipped when the registry cannot be reached), and fixture folders for the
// texts, in English and German.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ProgramSupport.hpp"
#include "TestSupport.hpp"
#include "core/usage/UsageAnalyzer.hpp"
#include "models/FormattedBytes.hpp"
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
    if (!fs::exists("/usr/bin/npx") || !fs::exists("/usr/bin/node") || !fs::exists("/usr/bin/du"))
        GTEST_SKIP() << "npx, node or du is not installed here";
    auto npm = registryNpmEnvironment(dir, "/usr/bin/npm", "/usr/bin/node");
    // npx keeps its folders in the npm cache, which is ~/.npm by default.
    npm["npm_config_cache"] = (dir / "home/.npm").string();
    auto ran = runProgram("/usr/bin/npx", {"--yes", "semver@7", "1.2.3"}, npm);
    if (ran.exitCode != 0 || text::trimmed(ran.out) != "1.2.3")
        GTEST_SKIP() << "npx could not run a package from the npm registry here: " << text::trimmed(ran.err);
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
    auto pad = [](const std::string& text) {
        return text + std::string(text.size() < 9 ? 9 - text.size() : 0, ' ');
    };
    std::string total = formattedBytes(big + small);
    auto run = runBinary({"npx-cache"}, environment);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, pad(formattedBytes(big)) + "  A@^2.0.0, b@1  01234567\n" + pad(formattedBytes(small)) +
                           "  (unknown)  fedcba98\n2 entries, " + total +
                           " – clear with: brindlewick npx-cache clear [name]\n");
    environment["BRINDLEWICK_LANG"] = "de";
    auto german = runBinary({"npx-cache", "list"}, environment);
    EXPECT_EQ(german.out, pad(formattedBytes(big)) + "  A@^2.0.0, b@1  01234567\n" +
                              pad(formattedBytes(small)) + "  (unbekannt)  fedcba98\n2 Einträge, " + total +
                              " – leeren mit: brindlewick npx-cache clear [Name]\n");
}

TEST_F(NpxTest, ClearTexts) {
    std::int64_t vite = folder("aa11", R"({"dependencies":{"create-vite":"^5.2.0"}})", 20000);
    folder("bb22", R"({"dependencies":{"create-vite-extra":"1"}})", 10000);
    std::int64_t unknown = folder("cc33", "{}", 5000);

    auto dry = runBinary({"npx-cache", "clear", "create-vite", "cc", "--dry-run"}, environment);
    EXPECT_EQ(dry.exitCode, 0);
    EXPECT_EQ(dry.out, "– create-vite@^5.2.0  " + formattedBytes(vite) + "\n– cc33  " +
                           formattedBytes(unknown) + "\nWould move 2 entries (" +
                           formattedBytes(vite + unknown) + ") to the Trash.\n");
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
    EXPECT_EQ(moved.out, "✓ create-vite@^5.2.0  " + formattedBytes(vite) + "\n1 Einträge (" +
                             formattedBytes(vite) + ") in den Papierkorb gelegt.\n");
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
