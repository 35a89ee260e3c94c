/*
 * Checks the JSON form of a package's details and of the titled sections inside them. A minimal
 * and a fully filled value are written, read back and then damaged one key at a time, which
 * separates parts that may be absent from parts that must be there. Absent optional parts are
 * written as null, so the set of keys stays the same whatever is filled in.
 */
#include <gtest/gtest.h>

#include "models/PackageDetails.hpp"

#include "models/BrindlewickJSON.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;

namespace {
ManagedPackage samplePackage() {
    return ManagedPackage(ManagerKind::npm, "typescript", std::nullopt, "5.4.2", std::nullopt, false,
                          ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::explicit_, std::nullopt,
                          std::nullopt, std::nullopt, std::nullopt, false, {});
}

// Parsing the date yields an optional that is dereferenced unchecked, so the literal has to stay
// valid ISO 8601.
PackageDetails bareDetails() {
    return PackageDetails(samplePackage(), std::nullopt, std::nullopt, std::nullopt, {}, {},
                          *dates::parseISO8601("2025-03-02T14:05:09Z"));
}
} // namespace

TEST(PackageDetails, AbsentPartsAreNullAndEmptyDependentsDiffer) {
    json j = bareDetails();
    // Seven keys even for the barest value: package, manager, dependents, usage, locations,
    // sections and generatedAt.
    EXPECT_EQ(j.size(), 7u);
    for (const char* key : {"manager", "dependents", "usage"}) EXPECT_TRUE(j.at(key).is_null()) << key;
    EXPECT_EQ(j["package"], samplePackage().toJSON());

    PackageDetails full = bareDetails();
    // An empty list is a value of its own, distinct from no list at all. It must come out as []
    // and not null, and come back as an empty vector.
    full.dependents = std::vector<std::string>{};
    full.manager = ManagerStatus(ManagerKind::npm, true, "/usr/local/bin/npm", "10.5.0", 3, 0, 20, std::nullopt,
                                 std::nullopt, std::nullopt);
    full.usage = UsageEntry{"npm:typescript",
                            ManagerKind::npm,
                            "typescript",
                            std::nullopt,
                            UsageEntry::Source::shellHistory,
                            std::nullopt,
                            1234,
                            true,
                            false,
                            {"tsc"},
                            "used"};
    full.locations = {"/usr/local/lib/node_modules/typescript"};
    full.sections = {{"package.json",
                      "/usr/local/lib/node_modules/typescript/package.json",
                      {{"License", "Apache-2.0"}},
                      std::nullopt}};
    json f = full;
    EXPECT_EQ(f["dependents"], json::array());
    auto back = BrindlewickJSON::decode<PackageDetails>(f);
    EXPECT_EQ(back.dependents, std::vector<std::string>{});
    EXPECT_EQ(back.manager, full.manager);
    EXPECT_EQ(back.usage, full.usage);
    EXPECT_EQ(back.sections, full.sections);
    EXPECT_EQ(back.package, full.package);

    // A missing key reads the same as null, so documents without dependents still load.
    json withoutDependents = j;
    withoutDependents.erase("dependents");
    EXPECT_EQ(BrindlewickJSON::decode<PackageDetails>(withoutDependents).dependents, std::nullopt);
    // These four have no absent state. Each pass starts from a fresh copy, so exactly one key is
    // missing at a time.
    for (const char* key : {"package", "locations", "sections", "generatedAt"}) {
        json missing = j;
        missing.erase(key);
        EXPECT_THROW(BrindlewickJSON::decode<PackageDetails>(missing), DecodingError) << key;
    }
    // Being optional excuses usage from being present, not from being well formed: an unknown
    // source fails the whole document instead of turning usage into null.
    json badUsage = f;
    badUsage["usage"]["source"] = "guess";
    EXPECT_THROW(BrindlewickJSON::decode<PackageDetails>(badUsage), DecodingError);
}

TEST(DetailSection, IdentityAndForm) {
    DetailSection withSource{"package.json", "/opt/x/package.json", {}, std::nullopt};
    // The id is title and source joined with no separator; the slash seen here belongs to the
    // path.
    EXPECT_EQ(withSource.id(), "package.json/opt/x/package.json");
    EXPECT_EQ(BrindlewickJSON::encode(withSource, false),
              R"({"fields":[],"source":"/opt/x/package.json","text":null,"title":"package.json"})");
    // Without a source the id is the title alone, so these two share an id while their fields and
    // text differ. Compare whole values to detect a change, not ids.
    DetailSection a{"Signature", std::nullopt, {{"Team", "ABC"}}, std::nullopt};
    DetailSection b{"Signature", std::nullopt, {}, "valid"};
    EXPECT_EQ(a.id(), "Signature");
    EXPECT_EQ(a.id(), b.id());
    EXPECT_NE(a, b);
    DetailSection::Field field{"Size", "12 MB"};
    EXPECT_EQ(BrindlewickJSON::encode(field, false), R"({"key":"Size","value":"12 MB"})");
    // Source and text may be missing when reading, although writing puts them out as null. Title
    // and fields may not, and a field needs both its key and its value.
    EXPECT_EQ(BrindlewickJSON::decode<DetailSection>(std::string_view(R"({"title":"t","fields":[]})")),
              (DetailSection{"t", std::nullopt, {}, std::nullopt}));
    for (const char* bad : {R"({"fields":[]})", R"({"title":"t"})", R"({"title":"t","fields":[{"key":"k"}]})",
                            R"({"title":"t","fields":[],"text":3})"})
        EXPECT_THROW(BrindlewickJSON::decode<DetailSection>(std::string_view(bad)), DecodingError) << bad;
}
