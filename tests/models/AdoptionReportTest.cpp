// The JSON form of the adoption report: every key written, absent values as null, and a strict reader.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "SchemaValidation.hpp"
#include "models/AdoptionReport.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/ManagerKind.hpp"
#include <functional>

using namespace brindlewick;
using json = nlohmann::json;

namespace {

// Returns a report with one app and one Python tool. The flag decides which of catalogDate and
// catalogError is set, so the other stays absent and can be seen written as null. uncheckedApps is
// left alone, which is why the expected text below has the default 0 for it.
AdoptionReport sample(bool withCatalog) {
    AdoptionReport report;
    report.generatedAt = *dates::parseISO8601("2026-03-01T12:00:00Z");
    if (withCatalog)
        report.catalogDate = *dates::parseISO8601("2026-03-01T08:00:00Z");
    else
        report.catalogError = "formulae.brew.sh could not be reached: HTTP 503";
    report.apps = {{"app:/Applications/Foo.app",
                    "Foo",
                    "/Applications/Foo.app",
                    std::nullopt,
                    "1.2",
                    "foo",
                    "Foo",
                    "1.3",
                    true,
                    AdoptionReport::App::Match::name,
                    AdoptionReport::App::Verdict::versionDiffers,
                    {"foo@beta"}}};
    report.pythonTools = {
        {"pip:black", "black", "24.1", {"black", "blackd"}, {ManagerKind::pipx, ManagerKind::uv}, false}};
    report.unmatchedApps = 3;
    return report;
}

} // namespace

TEST(AdoptionReport, WritesEveryKeyWithAbsentValuesAsNull) {
    // The whole text is compared, so a key that is added, dropped or renamed fails here. Keys come
    // out in alphabetical order at every level, not in the order sample() sets them.
    EXPECT_EQ(BrindlewickJSON::encode(sample(false), false),
              R"({"apps":[{"autoUpdates":true,"bundleID":null,"cask":"foo","caskName":"Foo","caskVersion":"1.3",)"
              R"("installedVersion":"1.2","match":"name","name":"Foo","otherCasks":["foo@beta"],)"
              R"("packageId":"app:/Applications/Foo.app","path":"/Applications/Foo.app","verdict":"versionDiffers"}],)"
              R"("catalogDate":null,"catalogError":"formulae.brew.sh could not be reached: HTTP 503",)"
              R"("generatedAt":"2026-03-01T12:00:00Z","pythonTools":[{"commands":["black","blackd"],)"
              R"("externallyManaged":false,"installedVersion":"24.1","name":"black","packageId":"pip:black",)"
              R"("targets":["pipx","uv"]}],"uncheckedApps":0,"unmatchedApps":3})");
    json withCatalog = sample(true);
    EXPECT_EQ(withCatalog["catalogDate"], "2026-03-01T08:00:00Z");
    // This check is needed beside the next one: operator[] on a json that is not const inserts a
    // null for a missing key, so is_null() alone would pass even if the key had not been written.
    EXPECT_TRUE(withCatalog.contains("catalogError"));
    EXPECT_TRUE(withCatalog["catalogError"].is_null());
}

TEST(AdoptionReport, ReadsBackWhatItWroteAndRefusesDamagedDocuments) {
    AdoptionReport report = sample(true);
    // sample() leaves this empty; filling it makes the round trip carry a present value too.
    report.apps.front().bundleID = "com.example.foo";
    auto read = BrindlewickJSON::decode<AdoptionReport>(std::string_view(BrindlewickJSON::encode(report, true)));
    EXPECT_EQ(read.apps, report.apps);
    EXPECT_EQ(read.pythonTools, report.pythonTools);
    EXPECT_EQ(read.catalogDate, report.catalogDate);
    EXPECT_EQ(std::hash<AdoptionReport::App>{}(read.apps.front()),
              std::hash<AdoptionReport::App>{}(report.apps.front()));

    // A nullable key that is left out reads as no value, and an unknown key is ignored.
    // catalogError had a text in this sample, so the empty result comes from the erased key.
    json document = sample(false);
    document.erase("catalogError");
    document["apps"][0].erase("bundleID");
    document["extra"] = 1;
    auto lenient = BrindlewickJSON::decode<AdoptionReport>(document);
    EXPECT_EQ(lenient.catalogError, std::nullopt);
    EXPECT_EQ(lenient.apps.front().bundleID, std::nullopt);

    // Each change is made to a fresh sample, so every document has a single fault and a throw can
    // be put down to it.
    auto broken = [](std::function<void(json&)> change) {
        json damaged = sample(false);
        change(damaged);
        return damaged;
    };
    // Both counts are required, even uncheckedApps with its default, and a number given as text is
    // not converted. In targets the valid pipx does not save the list: one unknown name fails the
    // whole document.
    for (const json& damaged :
         {broken([](json& j) { j.erase("unmatchedApps"); }), broken([](json& j) { j.erase("uncheckedApps"); }),
          broken([](json& j) { j["apps"][0]["verdict"] = "maybe"; }),
          broken([](json& j) { j["apps"][0]["match"] = "path"; }),
          broken([](json& j) { j["pythonTools"][0]["targets"] = {"pipx", "conda-forge"}; }),
          broken([](json& j) { j["pythonTools"][0].erase("commands"); }),
          broken([](json& j) { j["generatedAt"] = "yesterday"; }), broken([](json& j) { j["unmatchedApps"] = "3"; }),
          broken([](json& j) { j["apps"][0].erase("otherCasks"); })})
        EXPECT_THROW(BrindlewickJSON::decode<AdoptionReport>(damaged), DecodingError) << damaged.dump();
}

TEST(AdoptionReport, TheSchemaAcceptsWhatIsWrittenAndRefusesAnUnknownVerdict) {
    json good = sample(false);
    json withCatalog = sample(true);
    json bad = sample(true);
    bad["apps"][0]["verdict"] = "maybe";
    brindlewick::testing::TempDir dir;
    // The flag in each entry says whether the schema should accept that document, so accepted and
    // refused ones share a single call.
    EXPECT_EQ(brindlewick::testing::schemaMismatches(dir, {{"adoption-report", good, true, "without a catalog"},
                                                           {"adoption-report", withCatalog, true, "with a catalog"},
                                                           {"adoption-report", bad, false, "an unknown verdict"}}),
              "done\n");
}
