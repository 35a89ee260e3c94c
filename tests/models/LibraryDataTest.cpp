/*
 * Checks the user's notes and profiles: finding them, ordering them, turning them into JSON and
 * back, and the error texts around them. Most checks start from sample(), which builds a fresh
 * library on each call, so a test can change its copy freely. Two kinds of comparison run side by
 * side: package IDs are case-sensitive, while profile names ignore case.
 */
#include <gtest/gtest.h>

#include "TimePrinting.hpp"
#include "models/L10n.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/LibraryData.hpp"

using namespace brindlewick;

namespace {

// Dereferences the parsed optional unchecked, so the text must be a valid ISO 8601 date.
Date libraryDate(const char* text) { return *dates::parseISO8601(text); }

LibraryData sample() {
    return {{{"brew:wget", "for downloads", libraryDate("2025-03-01T09:15:00Z")}},
            {{"Work", "Office tools", {"brew:wget", "npm:typescript"}, libraryDate("2025-01-01T00:00:00Z")},
             {"work", std::nullopt, {"brew:jq"}, libraryDate("2025-01-02T00:00:00Z")},
             {"Home", std::nullopt, {"brew:wget"}, libraryDate("2025-01-03T00:00:00Z")}}};
}

std::vector<std::string> names(const std::vector<LibraryData::Profile>& profiles) {
    std::vector<std::string> result;
    for (const auto& profile : profiles) result.push_back(profile.name);
    return result;
}

} // namespace

TEST(LibraryData, Lookups) {
    LibraryData library = sample();
    EXPECT_EQ(library.note("brew:wget"), "for downloads");
    EXPECT_EQ(library.note("brew:Wget"), std::nullopt);
    // The first of two names that differ only in case; a trailing blank is another name.
    EXPECT_EQ(library.profile("WORK")->createdAt, libraryDate("2025-01-01T00:00:00Z"));
    EXPECT_EQ(library.profile("Work "), std::nullopt);
    // Case is ignored but accents are not: "Hôme" does not find "Home", while "home" below finds
    // it at index 2, counted from zero.
    EXPECT_EQ(library.profile("Hôme"), std::nullopt);
    EXPECT_EQ(library.profileIndex("home"), 2u);
}

TEST(LibraryData, ComparisonsAndOrders) {
    // Canonically equivalent forms are the same ID: "é" precomposed and as e + combining accent.
    EXPECT_TRUE(LibraryData::sameID("brew:caf\u00e9", "brew:cafe\u0301"));
    EXPECT_FALSE(LibraryData::sameID("brew:Zlib", "brew:zlib"));

    std::vector<std::string> ids = {"brew:abc", "brew:Zlib", "brew:cafe\u0301", "brew:b"};
    LibraryData::sortIDs(ids);
    // Capitals sort before small letters, as "Z" (0x5A) is lower than "a" (0x61), so Zlib comes
    // before abc.
    EXPECT_EQ(ids, (std::vector<std::string>{"brew:Zlib", "brew:abc", "brew:b", "brew:cafe\u0301"}));

    std::vector<LibraryData::Profile> profiles = {
        {"Dev 10", std::nullopt, {}, {}}, {"dev 2", std::nullopt, {}, {}}, {"Base", std::nullopt, {}, {}}};
    LibraryData::sortProfiles(profiles);
    // Digits compare as numbers and case is ignored: 2 comes before 10, although "1" is the lower
    // character.
    EXPECT_EQ(names(profiles), (std::vector<std::string>{"Base", "dev 2", "Dev 10"}));
}

TEST(LibraryData, JSONWritesNullDescriptionAndReadsStrictly) {
    json j = sample();
    // Compares the exact text. The json type keeps object keys in alphabetical order, so createdAt
    // comes first however the record was written.
    EXPECT_EQ(j["profiles"][1].dump(),
              R"({"createdAt":"2025-01-02T00:00:00Z","description":null,"name":"work","packages":["brew:jq"]})");
    EXPECT_EQ(j["notes"][0].dump(),
              R"({"packageId":"brew:wget","text":"for downloads","updatedAt":"2025-03-01T09:15:00Z"})");
    EXPECT_EQ(BrindlewickJSON::decode<LibraryData>(j), sample());

    json withoutDescription = j;
    withoutDescription["profiles"][1].erase("description");
    EXPECT_EQ(BrindlewickJSON::decode<LibraryData>(withoutDescription), sample());

    const std::vector<json::json_pointer> required = {"/notes/0/updatedAt"_json_pointer,
                                                      "/profiles/0/packages"_json_pointer,
                                                      "/profiles/0/createdAt"_json_pointer, "/profiles"_json_pointer};
    for (const auto& pointer : required) {
        json broken = j;
        // Splits the path into its container and last key: "/notes/0/updatedAt" erases updatedAt
        // from the first note, and "/profiles" erases that key from the document itself. A fresh
        // copy per pass keeps the other keys present.
        broken[pointer.parent_pointer()].erase(pointer.back());
        EXPECT_THROW(BrindlewickJSON::decode<LibraryData>(broken), DecodingError) << pointer.to_string();
    }
    json badDate = j;
    badDate["notes"][0]["updatedAt"] = "March 1";
    EXPECT_THROW(BrindlewickJSON::decode<LibraryData>(badDate), DecodingError);
}

TEST(LibraryData, ErrorMessagesInBothLanguages) {
    // Each error offers both texts at once, so no override is needed here. The quotation marks
    // around the name differ by language as well.
    struct Case {
        LibraryError error;
        LibraryError::Kind kind;
        const char* english;
        const char* german;
    } cases[] = {
        {LibraryError::noSuchProfile("Work"), LibraryError::Kind::noSuchProfile, "There is no profile “Work”.",
         "Es gibt kein Profil „Work“."},
        {LibraryError::profileExists("work"), LibraryError::Kind::profileExists, "The profile “work” already exists.",
         "Das Profil „work“ gibt es schon."},
        {LibraryError::invalidName(), LibraryError::Kind::invalidName, "Profile names must not be empty.",
         "Profilnamen dürfen nicht leer sein."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.kind(), c.kind);
        EXPECT_EQ(c.error.english(), c.english);
        EXPECT_EQ(c.error.german(), c.german);
    }
}
