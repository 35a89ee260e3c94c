/*
 * Pins the record of an installed package: how its id is formed, how it is written and read as
 * JSON, and how it compares and hashes. Two builders supply the data, one with most optionals
 * absent and one with each of them filled, and tests change copies of these. Unlike log events,
 * absent optionals are written as null, so a record has the same keys whatever it holds. There are
 * two ways to write one, through a json value or piece by piece through a writer, and both must
 * give the same text.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <unordered_set>

#include "TimePrinting.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/BrindlewickJSONWriter.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;
using PinState = ManagedPackage::PinState;
using InstallReason = ManagedPackage::InstallReason;

namespace {

// The smallest useful record: not outdated, not pinned, with empty metadata. Leaving the name out
// passes nullopt, which is different from passing an empty name.
ManagedPackage bare(ManagerKind manager, const std::string& identifier,
                    std::optional<std::string> name = std::nullopt) {
    return ManagedPackage(manager, identifier, std::move(name), "1.24.5", std::nullopt, false, PinState::unpinned,
                          InstallReason::explicit_, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, {});
}

// A record with each optional set, so a test that drops or alters a key starts from a value that
// was present. Calls return equal records, which lets tests compare a result with a fresh one.
ManagedPackage full() {
    ManagedPackage package(ManagerKind::brew, "wget", "GNU Wget", "1.24.5", "1.25.0", true, PinState::brindlewick,
                           InstallReason::dependency, std::vector<std::string>{"openssl@3", "libidn2"},
                           "Internet file retriever", "https://www.gnu.org/software/wget/",
                           *dates::parseISO8601("2024-03-01T10:20:30Z"), true,
                           {{"tap", "homebrew/core"}, {"license", "GPL-3.0-or-later"}});
    package.outdatedChecked = true;
    // The constructor has no argument for outdatedChecked, so it is set on the finished record.
    return package;
}

} // namespace

TEST(ManagedPackage, MakeIDJoinsRawValueAndIdentifierUnchanged) {
    struct Case {
        ManagerKind manager;
        std::string identifier;
        std::string id;
    } cases[] = {
        {ManagerKind::brew, "wget", "brew:wget"},
        {ManagerKind::app, "/Applications/Foo.app", "app:/Applications/Foo.app"},
        {ManagerKind::npm, "Foo", "npm:Foo"},
        {ManagerKind::docker, "ghcr.io/a/b:latest", "docker:ghcr.io/a/b:latest"},
        {ManagerKind::pip, " spaced ", "pip: spaced "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ManagedPackage::makeID(c.manager, c.identifier), c.id);
        auto package = bare(c.manager, c.identifier);
        EXPECT_EQ(package.id(), c.id);
        EXPECT_EQ(package.identifier(), c.identifier);
    }
}

TEST(ManagedPackage, NameFallsBackToIdentifier) {
    // The fallback applies to an absent name only.
    EXPECT_EQ(bare(ManagerKind::brew, "wget").name, "wget");
    EXPECT_EQ(bare(ManagerKind::brew, "wget", "GNU Wget").name, "GNU Wget");
    EXPECT_EQ(bare(ManagerKind::brew, "wget", "").name, ""); // an empty name is a given name
}

TEST(ManagedPackage, AbsentOptionalsEncodeAsNullWithAllSixteenKeys) {
    // Both sides are parsed, so this compares keys and values and leaves layout and key order to
    // the next test.
    json j = BrindlewickJSON::parse(BrindlewickJSON::encode(bare(ManagerKind::brew, "wget"), false));
    EXPECT_EQ(j, BrindlewickJSON::parse(R"({
        "id": "brew:wget", "manager": "brew", "identifier": "wget", "name": "wget",
        "installedVersion": "1.24.5", "latestVersion": null, "isOutdated": false, "outdatedChecked": false,
        "pin": {"isPinned": false, "source": null}, "installReason": "explicit",
        "dependencies": null, "description": null, "homepage": null, "installedAt": null,
        "requiresPrivileges": false, "metadata": {}})"));
    EXPECT_EQ(j.size(), 16u);
}

TEST(ManagedPackage, FullRecordEncodesSortedAndRoundTrips) {
    const std::string expected =
        R"({"dependencies":["openssl@3","libidn2"],"description":"Internet file retriever",)"
        R"("homepage":"https://www.gnu.org/software/wget/","id":"brew:wget","identifier":"wget",)"
        R"("installReason":"dependency","installedAt":"2024-03-01T10:20:30Z","installedVersion":"1.24.5",)"
        R"("isOutdated":true,"latestVersion":"1.25.0","manager":"brew",)"
        R"("metadata":{"license":"GPL-3.0-or-later","tap":"homebrew/core"},"name":"GNU Wget",)"
        R"("outdatedChecked":true,"pin":{"isPinned":true,"source":"brindlewick"},"requiresPrivileges":true})";
    // Compares the exact text: keys are sorted at each level, so license comes before tap although
    // the builder lists them the other way round. The dependencies keep their given order.
    EXPECT_EQ(BrindlewickJSON::encode(full(), false), expected);
    EXPECT_EQ(BrindlewickJSON::decode<ManagedPackage>(expected), full());
}

// A scan writes its packages through the encoder's writer, never as json values: the same text as their json
// form, with every kind of member absent or present, texts to escape or repair and metadata of odd keys.
TEST(ManagedPackage, WrittenPieceByPieceGivesTheTextOfItsJSONForm) {
    auto odd = full();
    // Holds a non-ASCII letter, quotes, a newline and a DEL character, so both ways of writing
    // have to agree on what gets escaped.
    odd.name = "Wg\u00e9t \"quoted\"\n\x7f";
    // A lone E9 byte is not valid UTF-8, so both ways have to repair it alike.
    odd.description = "caf\xe9";
    odd.dependencies = std::vector<std::string>{};
    // Keys need the same care as values: one is empty, one holds a tab and one is an invalid byte.
    odd.metadata = {{"", "empty key"}, {"tab\tkey", "\\"}, {"\xff", "x"}};
    // Pinned without a known source, a state that none of the named constants covers.
    odd.pin = PinState{true, std::nullopt};
    odd.installReason = InstallReason::unknown;
    const std::vector<ManagedPackage> packages = {bare(ManagerKind::brew, "wget"), full(), odd,
                                                  bare(ManagerKind::npm, "@scope/left-pad", "Left Pad")};
    // The expected text is built the slow way, as one json value that holds all packages.
    json whole{{"packages", json::array()}};
    for (const auto& package : packages) whole["packages"].push_back(package.toJSON());
    for (bool pretty : {true, false}) {
        std::ostringstream out;
        // The caller hands over the other members, the list's key and its length, and a callback
        // that writes the element at a given index. The object is empty here, so the list is the
        // only member.
        BrindlewickJSON::encodeTo(
            out, json::object(), "packages", packages.size(),
            [&](std::size_t i, BrindlewickJSON::Writer& writer) { packages[i].writeJSON(writer); }, pretty);
        // Both layouts are compared, since the piecewise writer has to produce indentation and
        // separators itself.
        EXPECT_EQ(out.str(), BrindlewickJSON::encode(whole, pretty)) << pretty;
    }
}

TEST(ManagedPackage, PinStatesEncode) {
    struct Case {
        PinState pin;
        std::string json;
    } cases[] = {
        {PinState::unpinned, R"({"isPinned":false,"source":null})"},
        {PinState::native, R"({"isPinned":true,"source":"native"})"},
        {PinState::brindlewick, R"({"isPinned":true,"source":"brindlewick"})"},
        {PinState{true, std::nullopt}, R"({"isPinned":true,"source":null})"},
    };
    // Each state must survive both directions, including a pin whose source is null.
    for (const auto& c : cases) {
        EXPECT_EQ(BrindlewickJSON::encode(c.pin, false), c.json);
        EXPECT_EQ(BrindlewickJSON::decode<PinState>(c.json), c.pin);
    }
    // A missing source reads the same as a null one.
    EXPECT_EQ(BrindlewickJSON::decode<PinState>(R"({"isPinned":true})"), (PinState{true, std::nullopt}));
}

TEST(ManagedPackage, DecodingOptionalKeysAndFailures) {
    json base = BrindlewickJSON::parse(BrindlewickJSON::encode(full(), false));

    // These six keys may be missing. They are removed together, and the decode must still succeed.
    json lacksOptionals = base;
    for (const char* key :
         {"latestVersion", "dependencies", "description", "homepage", "installedAt", "outdatedChecked"})
        lacksOptionals.erase(key);
    auto decoded = BrindlewickJSON::decode<ManagedPackage>(lacksOptionals);
    EXPECT_EQ(decoded.latestVersion, std::nullopt);
    // A record written before the key existed was checked exactly when it is outdated.
    EXPECT_TRUE(decoded.outdatedChecked);
    // The same record without outdatedChecked, but no longer outdated: the fallback follows
    // isOutdated and gives false.
    lacksOptionals["isOutdated"] = false;
    EXPECT_FALSE(BrindlewickJSON::decode<ManagedPackage>(lacksOptionals).outdatedChecked);
    EXPECT_EQ(decoded.dependencies, std::nullopt);
    EXPECT_EQ(decoded.installedAt, std::nullopt);

    // The required keys are removed one at a time from a fresh copy, so each failure belongs to
    // the key named in the message.
    for (const char* key : {"id", "manager", "identifier", "name", "installedVersion", "isOutdated", "pin",
                            "installReason", "requiresPrivileges", "metadata"}) {
        json missing = base;
        missing.erase(key);
        EXPECT_THROW(BrindlewickJSON::decode<ManagedPackage>(missing), DecodingError) << key;
    }

    // A key paired with a value of the wrong type or with an unknown raw value. The pin appears
    // twice: once with a source that doesn't exist, once without the required isPinned.
    struct Bad {
        const char* key;
        json value;
    } bad[] = {
        {"manager", "homebrew"},
        {"installReason", "Explicit"},
        {"pin", json{{"isPinned", true}, {"source", "user"}}},
        {"pin", json{{"source", "native"}}},
        {"isOutdated", "yes"},
        {"metadata", json{{"a", 1}}},
        {"installedAt", "yesterday"},
        {"dependencies", "wget"},
    };
    // Each value goes into its own copy of the valid record, so one bad entry can't hide another.
    for (const auto& b : bad) {
        json broken = base;
        broken[b.key] = b.value;
        EXPECT_THROW(BrindlewickJSON::decode<ManagedPackage>(broken), DecodingError) << b.key << " " << b.value;
    }

    json extra = base;
    // Unknown keys are ignored, so records with additional members stay readable.
    extra["somethingNew"] = 42;
    EXPECT_EQ(BrindlewickJSON::decode<ManagedPackage>(extra), full());
}

TEST(ManagedPackage, DecodedIdIsNotRecomputed) {
    json j = BrindlewickJSON::parse(BrindlewickJSON::encode(bare(ManagerKind::brew, "wget"), false));
    // The id now disagrees with the manager and the identifier. Reading keeps both as stored and
    // doesn't check one against the other.
    j["id"] = "brew:other";
    auto package = BrindlewickJSON::decode<ManagedPackage>(j);
    EXPECT_EQ(package.id(), "brew:other");
    EXPECT_EQ(package.identifier(), "wget");
}

TEST(ManagedPackage, DecodesInsideLists) {
    auto list = std::vector<ManagedPackage>{full(), bare(ManagerKind::cask, "firefox")};
    // The list is turned into json through the conversion of its elements, so this covers a path
    // that the single-record tests don't take.
    EXPECT_EQ(BrindlewickJSON::decode<std::vector<ManagedPackage>>(BrindlewickJSON::encode(json(list), false)), list);
}

TEST(ManagedPackage, LicenseComesFromMetadata) {
    auto package = bare(ManagerKind::npm, "left-pad");
    // The licence is not a field of its own. It is looked up in the metadata at each call, so a
    // later change to the map shows at once.
    EXPECT_EQ(package.license(), std::nullopt);
    package.metadata["license"] = "MIT";
    EXPECT_EQ(package.license(), "MIT");
}

TEST(ManagedPackage, RawValuesAreExact) {
    EXPECT_EQ(ManagedPackage::installReasonFromRawValue("explicit"), InstallReason::explicit_);
    EXPECT_EQ(ManagedPackage::installReasonFromRawValue("dependency"), InstallReason::dependency);
    EXPECT_EQ(ManagedPackage::installReasonFromRawValue("unknown"), InstallReason::unknown);
    // Matching is case-sensitive, and an unknown text gives nullopt instead of falling back to
    // unknown.
    EXPECT_EQ(ManagedPackage::installReasonFromRawValue("Explicit"), std::nullopt);
    EXPECT_EQ(PinState::sourceFromRawValue("native"), PinState::Source::native);
    EXPECT_EQ(PinState::sourceFromRawValue("brindlewick"), PinState::Source::brindlewick);
    EXPECT_EQ(PinState::sourceFromRawValue("Native"), std::nullopt);
}

TEST(ManagedPackage, EqualityAndHashCoverEveryField) {
    const ManagedPackage base = full();
    // Each entry changes one field of a copy. Some changes are subtle on purpose: the dependencies
    // only swap places, the homepage becomes empty rather than absent, and the install time moves
    // by one second.
    std::vector<std::function<void(ManagedPackage&)>> changes = {
        [](ManagedPackage& p) { p.name = "wget2"; },
        [](ManagedPackage& p) { p.installedVersion = "1.24.6"; },
        [](ManagedPackage& p) { p.latestVersion = std::nullopt; },
        [](ManagedPackage& p) { p.isOutdated = false; },
        [](ManagedPackage& p) { p.pin = PinState::native; },
        [](ManagedPackage& p) { p.installReason = InstallReason::unknown; },
        [](ManagedPackage& p) { p.dependencies = std::vector<std::string>{"libidn2", "openssl@3"}; },
        [](ManagedPackage& p) { p.description = std::nullopt; },
        [](ManagedPackage& p) { p.homepage = ""; },
        [](ManagedPackage& p) { p.installedAt = *p.installedAt + std::chrono::seconds(1); },
        [](ManagedPackage& p) { p.requiresPrivileges = false; },
        [](ManagedPackage& p) { p.metadata["linked"] = "true"; },
    };
    std::unordered_set<ManagedPackage> set{base};
    for (std::size_t i = 0; i < changes.size(); ++i) {
        ManagedPackage changed = base;
        changes[i](changed);
        EXPECT_NE(changed, base) << i;
        // Hashes may collide in general, so this holds for these particular values. It would fail
        // for a field left out of the hash.
        EXPECT_NE(std::hash<ManagedPackage>{}(changed), std::hash<ManagedPackage>{}(base)) << i;
    }
    EXPECT_NE(full(), ManagedPackage(ManagerKind::cask, "wget", "GNU Wget", "1.24.5", "1.25.0", true,
                                     PinState::brindlewick, InstallReason::dependency,
                                     std::vector<std::string>{"openssl@3", "libidn2"}, "Internet file retriever",
                                     "https://www.gnu.org/software/wget/", *dates::parseISO8601("2024-03-01T10:20:30Z"),
                                     true, {{"tap", "homebrew/core"}, {"license", "GPL-3.0-or-later"}}));
    // A separately built equal record must be found, which needs the hash and the equality to
    // agree.
    EXPECT_EQ(set.count(full()), 1u);
    // A named constant and the same state built by hand must hash alike.
    EXPECT_EQ(std::hash<PinState>{}(PinState::native), std::hash<PinState>{}(PinState{true, PinState::Source::native}));
}
