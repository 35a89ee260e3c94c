/*
 * Covers the exported package file and the small records around it: entries, profiles, import
 * plans, export results and dependents reports. Each is written, compared and read back, and many
 * are then damaged to find where reading gives up. The records differ in how they write an absent
 * value: some leave the key out and others write null, and changing either alters the files
 * produced. Reading checks types and required keys, not whether the format name or schema version
 * is the current one.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "models/BrindlewickInfo.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/Packfile.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;

namespace {
// Notes and profiles default to absent, so the same builder gives both the minimal and the full
// file.
Packfile samplePackfile(std::optional<std::map<std::string, std::string>> notes = std::nullopt,
                        std::optional<std::vector<Packfile::ProfileEntry>> profiles = std::nullopt) {
    return Packfile(*dates::parseISO8601("2025-03-02T14:05:09Z"), HostInfo{"mac", "15.1.0", "arm64"},
                    {{ManagerKind::brew, "wget", "wget", "1.24.5", std::nullopt},
                     {ManagerKind::pipx, "black", "black", "24.1", "black[d]==24.1"}},
                    {"brew:wget"}, std::move(notes), std::move(profiles));
}
} // namespace

TEST(Packfile, ConstructorSetsIdentityAndAbsentCollectionsAreLeftOut) {
    Packfile packfile = samplePackfile();
    // The caller passes none of these; the constructor fills in format, schema version and tool.
    EXPECT_EQ(packfile.format, "brindlewick-packfile");
    EXPECT_EQ(packfile.schemaVersion, 2);
    EXPECT_EQ(packfile.tool.name, "brindlewick");
    EXPECT_EQ(std::string(Packfile::defaultFileName), "Brindlewick.json");
    json j = packfile;
    std::vector<std::string> keys;
    for (const auto& [key, value] : j.items()) keys.push_back(key);
    // Iteration follows sorted keys, so the list can be compared directly. Notes and profiles are
    // missing altogether, not null.
    EXPECT_EQ(keys,
              (std::vector<std::string>{"exportedAt", "format", "host", "packages", "pins", "schemaVersion", "tool"}));
    // Runs the same checks on two documents: the one just written, and a copy made by the lambda
    // in which both keys are explicitly null. Reading must treat the two alike.
    for (json document : {j, [&] {
                              json n = j;
                              n["notes"] = nullptr;
                              n["profiles"] = nullptr;
                              return n;
                          }()}) {
        Packfile back = BrindlewickJSON::decode<Packfile>(document);
        EXPECT_EQ(back.notes, std::nullopt);
        EXPECT_EQ(back.profiles, std::nullopt);
        EXPECT_EQ(back.packages, packfile.packages);
        EXPECT_EQ(back.host.hostname, "mac");
    }

    Packfile full = samplePackfile(std::map<std::string, std::string>{{"brew:wget", "für Downloads"}},
                                   std::vector<Packfile::ProfileEntry>{{"work", std::nullopt, {"brew:jq"}}});
    json fj = full;
    EXPECT_EQ(fj["notes"].dump(), R"({"brew:wget":"für Downloads"})");
    // The absent description is left out of a profile as well, and non-ASCII text stays as it is
    // instead of being turned into escapes.
    EXPECT_EQ(fj["profiles"].dump(), R"([{"name":"work","packages":["brew:jq"]}])");
    Packfile back = BrindlewickJSON::decode<Packfile>(fj);
    EXPECT_EQ(back.notes, full.notes);
    EXPECT_EQ(back.profiles, full.profiles);
}

TEST(Packfile, ReadingChecksTypesNotFormat) {
    // A newer schema version and a foreign format name both load, with the version kept as read.
    // Code that cares about either has to compare the fields itself after decoding.
    json j = samplePackfile();
    j["schemaVersion"] = 3;
    j["format"] = "something-else";
    EXPECT_EQ(BrindlewickJSON::decode<Packfile>(j).schemaVersion, 3);
    // Each row replaces one top-level key. The rows cover an unknown manager, an entry without an
    // identifier, null for the required pins, a number given as text, a date without a time, a
    // tool with only a name, an array where notes needs an object, and a profile without packages.
    const std::pair<const char*, json> bad[] = {
        {"packages", json::array({{{"manager", "apt"}, {"identifier", "x"}, {"name", "x"}}})},
        {"packages", json::array({{{"manager", "brew"}, {"name", "x"}}})},
        {"pins", nullptr},
        {"schemaVersion", "2"},
        {"exportedAt", "2025-03-02"},
        {"tool", {{"name", "brindlewick"}}},
        {"notes", json::array()},
        {"profiles", json::array({{{"name", "work"}}})},
    };
    for (const auto& [key, value] : bad) {
        // Built anew for each row, so one bad value can't hide the effect of the next.
        json broken = samplePackfile();
        broken[key] = value;
        EXPECT_THROW(BrindlewickJSON::decode<Packfile>(broken), DecodingError) << key << " " << value.dump();
    }
}

TEST(Packfile, EntriesWriteNullsAndHaveIds) {
    Packfile::Entry wget{ManagerKind::brew, "wget", "wget", std::nullopt, std::nullopt};
    // An entry writes its absent version and spec as null, unlike the file around it, yet accepts
    // input in which those keys are missing.
    EXPECT_EQ(BrindlewickJSON::encode(wget, false),
              R"({"identifier":"wget","manager":"brew","name":"wget","spec":null,"version":null})");
    EXPECT_EQ(BrindlewickJSON::decode<Packfile::Entry>(
                  std::string_view(R"({"identifier":"wget","manager":"brew","name":"wget"})")),
              wget);
    // The id is the manager's raw value, a colon and the identifier. The display name plays no
    // part, as the app entry shows with its path.
    EXPECT_EQ(wget.id(), "brew:wget");
    EXPECT_EQ((Packfile::Entry{ManagerKind::app, "/Applications/Foo.app", "Foo", std::nullopt, std::nullopt}.id()),
              "app:/Applications/Foo.app");
    Packfile::Entry pinned = wget;
    pinned.version = "1.24.5";
    EXPECT_NE(pinned, wget);
    // Equality includes the version, so two entries with the same id count as different here: of
    // the three inserted, only the repeated wget collapses. Use the id to match packages across
    // versions.
    EXPECT_EQ((std::unordered_set<Packfile::Entry>{wget, pinned, wget}.size()), 2u);
    EXPECT_EQ(BrindlewickJSON::encode(Packfile::ProfileEntry{"dev", "Tools", {}}, false),
              R"({"description":"Tools","name":"dev","packages":[]})");
}

TEST(Packfile, ImportPlanExportResultAndDependents) {
    ImportPlan fromJSON{
        "/tmp/Brindlewick.json", {}, 3, std::nullopt, {ManagerKind::cargo}, {}, std::nullopt, std::nullopt};
    // Profile, format and ignored are absent and so left out, while the empty lists are still
    // written.
    EXPECT_EQ(
        BrindlewickJSON::encode(fromJSON, false),
        R"({"alreadyInstalled":3,"missingManagers":["cargo"],"pins":[],"source":"/tmp/Brindlewick.json","toInstall":[]})");
    ImportPlan fromBrewfile{"Brewfile", {}, 0,          "work",
                            {},         {}, "brewfile", std::vector<std::string>{"vscode \"x\" (not supported)"}};
    json b = fromBrewfile;
    EXPECT_EQ(b["format"], "brewfile");
    EXPECT_EQ(b["profile"], "work");
    auto plan = BrindlewickJSON::decode<ImportPlan>(b);
    EXPECT_EQ(plan.ignored, fromBrewfile.ignored);
    // One unknown manager in the list fails the whole plan.
    b["missingManagers"] = json::array({"apt"});
    EXPECT_THROW(BrindlewickJSON::decode<ImportPlan>(b), DecodingError);

    EXPECT_EQ(BrindlewickJSON::encode(ExportResult{"/tmp/B.json", 12, 2}, false),
              R"({"packageCount":12,"path":"/tmp/B.json","pinCount":2})");
    // The pin count is required and does not default to zero.
    EXPECT_THROW(BrindlewickJSON::decode<ExportResult>(std::string_view(R"({"path":"p","packageCount":1})")),
                 DecodingError);

    DependentsReport report{"brew:openssl@3", "openssl@3", {"wget", "curl"}, false, std::nullopt, std::nullopt};
    // A report writes absent reasons as null, where the import plan above drops the key.
    EXPECT_EQ(BrindlewickJSON::encode(report, false),
              R"({"blockedReason":null,"dependents":["wget","curl"],"error":null,"name":"openssl@3",)"
              R"("packageId":"brew:openssl@3","requiresPrivileges":false})");
    EXPECT_EQ(report.id(), "brew:openssl@3");
    json r = report;
    // A missing error reads back as absent, making the report equal to the original; a missing
    // dependents list is refused, so it can't pass for an empty one.
    r.erase("error");
    EXPECT_EQ(BrindlewickJSON::decode<DependentsReport>(r), report);
    r.erase("dependents");
    EXPECT_THROW(BrindlewickJSON::decode<DependentsReport>(r), DecodingError);
}
