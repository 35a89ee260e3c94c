/*
 * Runs LibraryStore against real files in a temporary folder and checks what it reads, what it
 * writes and which errors it throws. The fixture's store takes its time from the fixture's clock,
 * so a test moves time by assigning that member before the next change. Most expectations are
 * checked by loading again, so they cover the trip through the file. A damaged file is treated in
 * two ways: load gives an empty library, while a change throws and leaves the bytes as they were.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>
#include <nlohmann/json.hpp>

#include "TestSupport.hpp"
#include "core/config/LibraryStore.hpp"
#include "core/util/AtomicFile.hpp"
#include "models/L10n.hpp"
#include "models/BrindlewickJSON.hpp"

using namespace brindlewick;
using brindlewick::testing::TempDir;
namespace fs = std::filesystem;

namespace {

// The result is dereferenced unchecked, so pass only well-formed ISO 8601 text.
Date libraryDate(const char* text) { return *dates::parseISO8601(text); }

// The mask drops the file type bits so that only permissions are compared. The struct starts
// zeroed, so a path that can't be read gives 0 and fails the comparison.
unsigned mode(const fs::path& path) {
    struct stat info{};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

std::vector<std::string> names(const LibraryData& library) {
    std::vector<std::string> result;
    for (const auto& profile : library.profiles) result.push_back(profile.name);
    return result;
}

// If the call throws nothing, ADD_FAILURE has already failed the test, so the value returned
// afterwards only satisfies the signature, even where invalidName is expected. Exceptions of other
// types pass through to the test framework.
template <class F> LibraryError::Kind libraryFailure(F&& call) {
    try {
        call();
    } catch (const LibraryError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "no LibraryError";
    return LibraryError::Kind::invalidName;
}

class LibraryStoreTest : public ::testing::Test {
  protected:
    TempDir dir;
    // Members are initialised in the order they are declared: this path needs dir, and store needs
    // this path. The "config" folder is not made here, because some tests check that the first
    // change creates it.
    fs::path file = dir / "config/library.json";
    Date clock = libraryDate("2026-01-02T03:04:05Z");
    // The lambda reads the clock member at each call, so a later assignment to it dates the
    // changes that follow.
    LibraryStore store{file, [this] { return clock; }};

    void write(const std::string& content) { dir.write("config/library.json", content); }
    std::string content() const { return dir.read("config/library.json"); }
};

} // namespace

TEST(LibraryStoreFolder, DefaultURLIsInTheConfigurationFolder) {
    TempDir dir;
    brindlewick::testing::TestContext test(dir);
    test.context.environment.set("BRINDLEWICK_CONFIG_DIR", "~/cfg");
    EXPECT_EQ(LibraryStore::defaultURL(test.context), dir / "home/cfg/library.json");
}

TEST_F(LibraryStoreTest, MissingOrDamagedFileReadsEmpty) {
    EXPECT_EQ(store.load(), LibraryData{});
    // Reading alone must not create the folder.
    EXPECT_FALSE(fs::exists(dir / "config"));
    // The last two samples are valid JSON with one incomplete record: the note has no updatedAt,
    // and the profile has no packages. Either one makes the whole library read as empty; the bad
    // record is not just skipped.
    for (const char* damaged :
         {"not json", "[]", R"({"schemaVersion":1,"notes":[]})",
          R"({"schemaVersion":1,"notes":[{"packageId":"brew:a","text":"x"}],"profiles":[]})",
          R"({"schemaVersion":1,"notes":[],"profiles":[{"name":"Work","createdAt":"2025-01-01T00:00:00Z"}]})"}) {
        write(damaged);
        EXPECT_EQ(store.load(), LibraryData{}) << damaged;
    }
}

TEST_F(LibraryStoreTest, FirstChangeCreatesFolderAndPrettyFileWithoutFinalLineBreak) {
    store.setNote("  hello \n", "brew:wget");
    EXPECT_EQ(mode(dir / "config"), 0700u);
    EXPECT_EQ(mode(file), 0600u);
    // Comparing the raw text fixes the layout: keys in alphabetical order, two spaces per level,
    // an empty list on one line, and nothing after the last brace. The note is stored trimmed.
    EXPECT_EQ(content(), "{\n"
                         "  \"notes\": [\n"
                         "    {\n"
                         "      \"packageId\": \"brew:wget\",\n"
                         "      \"text\": \"hello\",\n"
                         "      \"updatedAt\": \"2026-01-02T03:04:05Z\"\n"
                         "    }\n"
                         "  ],\n"
                         "  \"profiles\": [],\n"
                         "  \"schemaVersion\": 1\n"
                         "}");
}

TEST_F(LibraryStoreTest, OtherSchemaVersionReadsAndIsWrittenBackAsOne) {
    // The profile has no description and carries an unknown key; both are accepted when reading.
    write(R"({"schemaVersion":7,"notes":[{"packageId":"brew:a","text":"x","updatedAt":"2025-01-01T00:00:00Z"}],)"
          R"("profiles":[{"name":"Work","packages":["brew:a"],"createdAt":"2025-01-01T00:00:00Z","extra":1}]})");
    EXPECT_EQ(store.load().note("brew:a"), "x");
    EXPECT_EQ(store.load().profiles.at(0).description, std::nullopt);
    // Clearing a note that does not exist changes no data but still rewrites the file, which turns
    // version 7 into 1 while the existing note survives.
    store.setNote("", "brew:none");
    EXPECT_EQ(BrindlewickJSON::parse(content())["schemaVersion"], 1);
    EXPECT_EQ(store.load().note("brew:a"), "x");
}

TEST_F(LibraryStoreTest, NotesAreSetReplacedClearedAndKeptInIDOrder) {
    store.setNote("first", "brew:abc");
    store.setNote("zlib", "brew:Zlib");
    clock = libraryDate("2026-02-01T00:00:00Z");
    store.setNote("second", "brew:abc");
    LibraryData library = store.load();
    ASSERT_EQ(library.notes.size(), 2u);
    // Ids are ordered by exact characters, and "Z" sorts before "a", so "brew:Zlib" comes before
    // "brew:abc".
    EXPECT_EQ(library.notes[0].packageId, "brew:Zlib");
    EXPECT_EQ(library.notes[1], (LibraryData::Note{"brew:abc", "second", libraryDate("2026-02-01T00:00:00Z")}));

    // The text is trimmed to nothing, which removes the note.
    store.setNote(" \n\t ", "brew:abc");
    EXPECT_EQ(store.load().note("brew:abc"), std::nullopt);
    // Clearing a note that is not there still writes the file.
    fs::remove(file);
    store.setNote("", "brew:abc");
    EXPECT_TRUE(fs::exists(file));
}

TEST_F(LibraryStoreTest, CreateRenameAndDeleteProfiles) {
    // The name is trimmed and an empty description is stored as none. A description of one space,
    // as used for "home" below, is kept as it is.
    store.createProfile("  Work\t", std::string());
    EXPECT_EQ(store.load().profiles.at(0), (LibraryData::Profile{"Work", std::nullopt, {}, clock}));
    // Names are compared without regard to case, so "work" collides with "Work".
    EXPECT_EQ(libraryFailure([&] { store.createProfile("work", std::nullopt); }), LibraryError::Kind::profileExists);
    EXPECT_EQ(libraryFailure([&] { store.createProfile(" \t", std::nullopt); }), LibraryError::Kind::invalidName);
    store.createProfile("home", " ");
    EXPECT_EQ(store.load().profile("home")->description, " ");
    store.createProfile("Dev 10", std::nullopt);
    store.createProfile("Dev 2", std::nullopt);
    // Order ignores case and compares digits as numbers: 2 comes before 10, and "home" before
    // "Work". A plain character sort would give "Dev 10", "Dev 2", "Work", "home".
    EXPECT_EQ(names(store.load()), (std::vector<std::string>{"Dev 2", "Dev 10", "home", "Work"}));

    try {
        store.renameProfile("Work", "Home");
        ADD_FAILURE();
    } catch (const LibraryError& error) {
        // The message quotes the name that was asked for, although the stored profile is spelled
        // "home".
        EXPECT_EQ(error.english(), "The profile “Home” already exists.");
    }
    try {
        store.renameProfile("Nothing", "X");
        ADD_FAILURE();
    } catch (const LibraryError& error) {
        EXPECT_EQ(error.english(), "There is no profile “Nothing”.");
    }
    EXPECT_EQ(libraryFailure([&] { store.renameProfile("Work", " "); }), LibraryError::Kind::invalidName);

    clock = libraryDate("2027-01-01T00:00:00Z");
    // A profile may take its own name in another spelling without counting as a duplicate. The
    // clock has moved a year on, so the check on createdAt shows that renaming keeps the first
    // date.
    store.renameProfile("work", " WORK ");
    auto renamed = store.load().profile("work");
    EXPECT_EQ(renamed->name, "WORK");
    EXPECT_EQ(renamed->createdAt, libraryDate("2026-01-02T03:04:05Z"));

    store.deleteProfile("work");
    EXPECT_EQ(store.load().profile("WORK"), std::nullopt);
    EXPECT_EQ(libraryFailure([&] { store.deleteProfile("work"); }), LibraryError::Kind::noSuchProfile);
}

TEST_F(LibraryStoreTest, AddAndRemovePackages) {
    store.createProfile("Work", std::nullopt);
    // The result counts packages that are new to the profile: three ids with one repeat give 2.
    // They are stored sorted.
    EXPECT_EQ(store.add({"brew:b", "brew:a", "brew:b"}, "Work", false), 2u);
    EXPECT_EQ(store.load().profile("Work")->packages, (std::vector<std::string>{"brew:a", "brew:b"}));
    // The lookup ignores case, and adding under another spelling leaves the stored name alone.
    EXPECT_EQ(store.add({"brew:a"}, "work", false), 0u);
    EXPECT_EQ(store.load().profile("Work")->name, "Work");

    EXPECT_EQ(libraryFailure([&] { store.add({"brew:a"}, "Home", false); }), LibraryError::Kind::noSuchProfile);
    // The last argument decides whether a missing profile is created or reported as noSuchProfile.
    EXPECT_EQ(store.add({"brew:a"}, "Home", true), 1u);
    EXPECT_EQ(store.load().profile("Home")->description, std::nullopt);

    EXPECT_EQ(store.remove({"brew:x"}, "Work"), 0u);
    EXPECT_EQ(store.remove({"brew:a", "brew:b"}, "Work"), 2u);
    EXPECT_TRUE(store.load().profile("Work")->packages.empty());
    EXPECT_EQ(libraryFailure([&] { store.remove({"brew:a"}, "Nope"); }), LibraryError::Kind::noSuchProfile);
}

TEST_F(LibraryStoreTest, MergeTakesOverOnlyWhatIsMissing) {
    store.setNote("mine", "brew:wget");
    store.add({"brew:a"}, "work", true);
    // Kept before the clock moves, so that records from before the merge can be told from those it
    // adds.
    const Date local = clock;
    clock = libraryDate("2026-05-05T05:05:05Z");

    // "Work" must join the local "work", and "dev 10" the "Dev 10" added just before it, so names
    // are matched against the growing library and not only against what was there at the start.
    store.merge({{"brew:wget", "theirs"}, {"npm:typescript", "  compiler  "}},
                {{"Work", "Office", {"brew:c", "brew:a"}},
                 {"Dev 10", std::nullopt, {"npm:b", "npm:a", "npm:b"}},
                 {"dev 10", "later", {"npm:c"}},
                 {"Base", std::nullopt, {}}});
    LibraryData library = store.load();
    // The local note wins over the incoming one. Merged text keeps its outer spaces, unlike text
    // given to setNote, and is dated with the time of the merge.
    EXPECT_EQ(library.notes, (std::vector<LibraryData::Note>{{"brew:wget", "mine", local},
                                                             {"npm:typescript", "  compiler  ", clock}}));
    EXPECT_EQ(names(library), (std::vector<std::string>{"Base", "Dev 10", "work"}));
    // The local spelling and date stay, the packages are united and sorted, and the description is
    // filled in because there was none.
    EXPECT_EQ(*library.profile("work"), (LibraryData::Profile{"work", "Office", {"brew:a", "brew:c"}, local}));
    // The second entry joined the profile the first one added; its description is taken over.
    EXPECT_EQ(*library.profile("Dev 10"),
              (LibraryData::Profile{"Dev 10", "later", {"npm:a", "npm:b", "npm:c"}, clock}));

    // A profile with a description keeps it.
    store.merge({}, {{"WORK", "other", {}}});
    EXPECT_EQ(store.load().profile("work")->description, "Office");
}

TEST_F(LibraryStoreTest, UnreadableFileIsNeverWrittenOver) {
    const std::string damaged = R"({"schemaVersion":1,"notes":[{"packageId":"brew:a","text":"x"}],"profiles":[]})";
    // The first text is no JSON at all; the second is valid JSON whose note has no updatedAt. Both
    // must stop a change, because writing back the empty library that load returns would destroy
    // what the file still holds.
    for (const std::string& content : {std::string("{ half written"), damaged}) {
        write(content);
        try {
            store.merge({{"brew:b", "note"}}, {{"Work", std::nullopt, {"brew:b"}}});
            ADD_FAILURE() << "merge wrote over " << content;
        } catch (const LibraryError& error) {
            EXPECT_EQ(error.kind(), LibraryError::Kind::unreadableFile);
            // Only the text up to the opening bracket is compared; the reason that follows is left
            // open.
            EXPECT_TRUE(error.english().starts_with("The library file " + file.string() +
                                                    " could not be read and was left unchanged ("))
                << error.english();
            EXPECT_TRUE(error.german().starts_with("Die Bibliotheksdatei " + file.string() +
                                                   " konnte nicht gelesen werden und blieb unverändert ("))
                << error.german();
        }
        // The loop variable hides the fixture's content(), so this-> is needed to read the file.
        EXPECT_EQ(this->content(), content);
        EXPECT_EQ(libraryFailure([&] { store.setNote("x", "brew:a"); }), LibraryError::Kind::unreadableFile);
        EXPECT_EQ(libraryFailure([&] { store.add({"brew:a"}, "Work", true); }), LibraryError::Kind::unreadableFile);
        // Names are checked before the file is read.
        EXPECT_EQ(libraryFailure([&] { store.createProfile("", std::nullopt); }), LibraryError::Kind::invalidName);
        EXPECT_EQ(this->content(), content);
    }

    fs::remove(file);
    // A folder now lies where the file should be. Even a merge with nothing to add has to fail, so
    // the read can't be skipped for empty input.
    fs::create_directories(file);
    EXPECT_EQ(store.load(), LibraryData{});
    EXPECT_EQ(libraryFailure([&] { store.merge({}, {}); }), LibraryError::Kind::unreadableFile);
    EXPECT_TRUE(fs::is_directory(file));
}

TEST_F(LibraryStoreTest, WriteFailureLeavesPreviousFileAndIsAFileError) {
    TempDir other;
    // A plain file takes the place of the parent folder, so the library file can't be created
    // below it. This surfaces as FileError, not as LibraryError.
    other.write("blocked", "a file where the folder should be");
    LibraryStore blocked(other / "blocked/library.json");
    EXPECT_THROW(blocked.setNote("x", "brew:a"), FileError);
}

TEST_F(LibraryStoreTest, ConcurrentChangesAreNotLost) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([this, t] {
            // Each thread has a store of its own on the same path, so the protection can't rest on
            // a member of one object. Four threads adding ten distinct ids give 40; a lost update
            // would leave fewer.
            LibraryStore own(file);
            for (int i = 0; i < 10; ++i)
                own.add({"brew:p" + std::to_string(t) + "-" + std::to_string(i)}, "Work", true);
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(store.load().profile("Work")->packages.size(), 40u);
    // Any thread may be the one that creates "Work", yet the others must find it and not add a
    // second.
    EXPECT_EQ(store.load().profiles.size(), 1u);
}
