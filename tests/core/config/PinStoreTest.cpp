/*
 * Runs PinStore against real files in a temporary folder: pinning, unpinning, the stored format,
 * and reading a file that is missing or damaged. The fixture's store takes its time from the
 * fixture's clock, so a test can move time between two pins. A missing file means no pins. For a
 * damaged one, entries, pin and unpin throw, pinnedIDs gives an empty set, and pinnedIDsChecked
 * gives an empty set together with the error.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

#include "TestSupport.hpp"
#include "core/config/ConfigFolder.hpp"
#include "core/config/PinStore.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;
using brindlewick::testing::TempDir;
namespace fs = std::filesystem;

namespace {

// As the result is dereferenced unchecked, only well-formed dates may be passed.
Date pinDate(const char* text) { return *dates::parseISO8601(text); }

std::vector<std::string> ids(const std::vector<PinStore::Entry>& entries) {
    std::vector<std::string> result;
    for (const auto& entry : entries) result.push_back(entry.id);
    return result;
}

unsigned pinFileMode(const fs::path& path) {
    struct stat info{};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

class PinStoreTest : public ::testing::Test {
  protected:
    TempDir dir;
    fs::path file = dir / "config/pins.json";
    Date clock = pinDate("2026-01-02T03:04:05Z");
    // Depends on file and so has to be declared after it; the lambda reads clock at each call.
    PinStore store{file, [this] { return clock; }};
};

} // namespace

TEST(PinStoreFolder, DefaultURLFromContextCreatesNothing) {
    TempDir dir;
    brindlewick::testing::TestContext test(dir);
    test.context.environment.set("BRINDLEWICK_CONFIG_DIR", "~/cfg");
    EXPECT_EQ(PinStore::defaultURL(test.context), dir / "home/cfg/pins.json");
    // With the variable gone the default folder applies. Both lookups only compute a path, which
    // the two checks for absent folders confirm.
    test.context.environment.unset("BRINDLEWICK_CONFIG_DIR");
    EXPECT_EQ(ConfigFolder::resolve(test.context), dir / "home/Library/Application Support/Brindlewick");
    EXPECT_FALSE(fs::exists(dir / "home/Library"));
    EXPECT_FALSE(fs::exists(dir / "home/cfg"));
}

TEST_F(PinStoreTest, NoFileMeansNoPinsAndNothingCreated) {
    EXPECT_TRUE(store.entries().empty());
    EXPECT_TRUE(store.pinnedIDs().empty());
    EXPECT_FALSE(store.pinnedIDsChecked().unreadable());
    // Nothing was removed, so the result is false and no file or folder appears.
    EXPECT_FALSE(store.unpin(ManagerKind::brew, "wget"));
    EXPECT_FALSE(fs::exists(dir / "config"));
}

TEST_F(PinStoreTest, PinsAreSortedByIdAndWrittenPretty) {
    EXPECT_TRUE(store.pin(ManagerKind::brew, "wget"));
    EXPECT_TRUE(store.pin(ManagerKind::cask, "firefox"));
    EXPECT_TRUE(store.pin(ManagerKind::brew, "curl"));
    EXPECT_TRUE(store.pin(ManagerKind::brew, "Wget")); // exact ids: upper case sorts first
    EXPECT_EQ(ids(store.entries()), (std::vector<std::string>{"brew:Wget", "brew:curl", "brew:wget", "cask:firefox"}));
    EXPECT_EQ(store.pinnedIDs(), (std::set<std::string>{"brew:Wget", "brew:curl", "brew:wget", "cask:firefox"}));
    EXPECT_EQ(pinFileMode(dir / "config"), 0700u);
    EXPECT_EQ(pinFileMode(file), 0600u);

    PinStore::Entry first = store.entries()[0];
    EXPECT_EQ(first, (PinStore::Entry{"brew:Wget", ManagerKind::brew, "Wget", pinDate("2026-01-02T03:04:05Z")}));
    json written = BrindlewickJSON::parse(dir.read("config/pins.json"));
    EXPECT_EQ(written["schemaVersion"], 1);
    // Index 2 is the third id in sorted order, "brew:wget". Comparing parsed values makes the
    // order of the keys irrelevant here.
    EXPECT_EQ(written["pins"][2], BrindlewickJSON::parse(R"({"id":"brew:wget","identifier":"wget","manager":"brew",
                                                    "pinnedAt":"2026-01-02T03:04:05Z"})"));
    // These 18 characters run from the opening brace to the indent of the first pin, enough to
    // show two spaces per level.
    EXPECT_EQ(dir.read("config/pins.json").substr(0, 18), "{\n  \"pins\": [\n    ");
}

TEST_F(PinStoreTest, PinningTwiceKeepsFirstDateAndDoesNotRewrite) {
    EXPECT_TRUE(store.pin(ManagerKind::brew, "wget"));
    std::string before = dir.read("config/pins.json");
    // With the clock moved, a second pin that did write would leave a different date behind.
    clock = pinDate("2027-01-01T00:00:00Z");
    // Setting the time back an hour makes any rewrite visible, even on a file system with coarse
    // timestamps. The value is then read back, since it may have been rounded when stored.
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(1));
    auto written = fs::last_write_time(file);
    EXPECT_FALSE(store.pin(ManagerKind::brew, "wget"));
    EXPECT_EQ(dir.read("config/pins.json"), before);
    EXPECT_EQ(fs::last_write_time(file), written);
    EXPECT_EQ(store.entries()[0].pinnedAt, pinDate("2026-01-02T03:04:05Z"));
}

TEST_F(PinStoreTest, UnpinRemovesEveryCopyAndKeepsOrder) {
    // The pins are deliberately unsorted, and "brew:wget" appears twice with different dates.
    // Unpinning must drop both copies and leave "npm:zx" ahead of "brew:curl" without sorting the
    // rest.
    dir.write("config/pins.json", R"({"schemaVersion": 1, "pins": [
        {"id": "npm:zx", "manager": "npm", "identifier": "zx", "pinnedAt": "2025-01-01T00:00:00Z"},
        {"id": "brew:wget", "manager": "brew", "identifier": "wget", "pinnedAt": "2025-01-01T00:00:00Z"},
        {"id": "brew:curl", "manager": "brew", "identifier": "curl", "pinnedAt": "2025-01-01T00:00:00Z"},
        {"id": "brew:wget", "manager": "brew", "identifier": "wget", "pinnedAt": "2025-02-01T00:00:00Z"}]})");
    // Ids are matched exactly, so the capital letter finds nothing.
    EXPECT_FALSE(store.unpin(ManagerKind::brew, "Wget"));
    EXPECT_TRUE(store.unpin(ManagerKind::brew, "wget"));
    EXPECT_EQ(ids(store.entries()), (std::vector<std::string>{"npm:zx", "brew:curl"}));
    EXPECT_FALSE(store.unpin(ManagerKind::brew, "wget"));
}

TEST_F(PinStoreTest, OtherSchemaVersionIsKept) {
    dir.write("config/pins.json", R"({"schemaVersion": 2, "pins": [
        {"id": "brew:wget", "manager": "brew", "identifier": "wget", "pinnedAt": "2025-01-01T00:00:00Z"}]})");
    // The version found in the file survives a change, unlike in LibraryStore, which writes 1.
    EXPECT_TRUE(store.pin(ManagerKind::brew, "curl"));
    json written = BrindlewickJSON::parse(dir.read("config/pins.json"));
    EXPECT_EQ(written["schemaVersion"], 2);
    EXPECT_EQ(written["pins"].size(), 2u);
}

TEST_F(PinStoreTest, DamagedFileFailsChangesButReadsAsNoPins) {
    // After the text that is no JSON come a missing schemaVersion, a manager that is not accepted,
    // a pin without pinnedAt, and versions that are a boolean and a fraction.
    const char* damaged[] = {
        "{not json",
        R"({"pins": []})",
        R"({"schemaVersion": 1, "pins": [{"id": "apt:x", "manager": "apt", "identifier": "x", "pinnedAt": "2025-01-01T00:00:00Z"}]})",
        R"({"schemaVersion": 1, "pins": [{"id": "brew:x", "manager": "brew", "identifier": "x"}]})",
        R"({"schemaVersion": true, "pins": []})",
        R"({"schemaVersion": 1.5, "pins": []})",
    };
    for (const char* content : damaged) {
        dir.write("config/pins.json", content);
        EXPECT_THROW(store.pin(ManagerKind::brew, "wget"), DecodingError) << content;
        EXPECT_THROW(store.unpin(ManagerKind::brew, "wget"), DecodingError) << content;
        EXPECT_THROW(store.entries(), DecodingError) << content;
        // The failed changes must leave the file exactly as it was.
        EXPECT_EQ(dir.read("config/pins.json"), content);
        // This read hides the damage; a caller that has to tell "no pins" from "unreadable" needs
        // pinnedIDsChecked.
        EXPECT_TRUE(store.pinnedIDs().empty());
        auto checked = store.pinnedIDsChecked();
        EXPECT_TRUE(checked.unreadable()) << content;
        EXPECT_TRUE(checked.ids.empty());
        EXPECT_NE(std::string(checked.error->english()).find("The data could not be read"), std::string::npos);
    }
}

TEST_F(PinStoreTest, FolderInPlaceOfFileIsUnreadable) {
    fs::create_directories(file);
    EXPECT_TRUE(store.pinnedIDsChecked().unreadable());
    // There is no content to decode here, so the test asks for LocalizedError and not for
    // DecodingError.
    EXPECT_THROW(store.entries(), LocalizedError);
    EXPECT_THROW(store.pin(ManagerKind::brew, "wget"), LocalizedError);
}

TEST_F(PinStoreTest, ConcurrentPinsAreNotLost) {
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([this, i] {
            // Separate stores on one path, so the eight pins survive only if reading and writing
            // back are guarded across objects.
            PinStore own(file);
            own.pin(ManagerKind::npm, "package" + std::to_string(i));
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(store.entries().size(), 8u);
}

TEST(PinStoreEntry, EqualityAndHash) {
    PinStore::Entry a{"brew:wget", ManagerKind::brew, "wget", pinDate("2025-01-01T00:00:00Z")};
    PinStore::Entry b = a;
    // One second's difference in the date is enough to make two entries unequal, and these two
    // also hash differently. A copy has to hash like its source.
    b.pinnedAt += std::chrono::seconds(1);
    EXPECT_NE(a, b);
    EXPECT_NE(std::hash<PinStore::Entry>{}(a), std::hash<PinStore::Entry>{}(b));
    EXPECT_EQ(std::hash<PinStore::Entry>{}(a), std::hash<PinStore::Entry>{}(PinStore::Entry(a)));
}
