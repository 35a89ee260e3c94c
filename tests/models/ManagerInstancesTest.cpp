/*
 * Pins two JSON documents about package managers: the list of installations found, and the plan
 * for removing one. Both are written with every key, but they are read differently. An
 * installation may lack its optional values, while a removal plan is refused if a key is missing
 * or null. The tests compare exact text, read it back, and check the hashes by counting what
 * remains in a set.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include <nlohmann/json.hpp>

#include "TimePrinting.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/ManagerInstances.hpp"
#include "models/ManagerRemovalPlan.hpp"

using namespace brindlewick;
using Instance = ManagerInstances::Instance;

TEST(ManagerInstances, WritesEveryKeyAndAbsentValuesAsNull) {
    ManagerInstances report;
    report.generatedAt = *dates::parseISO8601("2026-12-01T10:00:00Z");
    // The first entry has no version, packages path or count but carries an error, and the second
    // is the reverse, so each optional is seen both absent and present.
    report.instances = {{ManagerKind::pip, "/opt/homebrew/bin/python3.13", "Homebrew", std::nullopt, std::nullopt,
                         std::nullopt, true, "`python3.13` timed out after 20s"},
                        {ManagerKind::brew, "/usr/local/bin/brew", "Homebrew (Intel)", "4.3.5", "/usr/local/Cellar", 12,
                         false, std::nullopt}};
    // The last literal needs the delimiter j, because a closing bracket followed by a quote would
    // end a plain raw string there.
    EXPECT_EQ(BrindlewickJSON::encode(report, false),
              R"({"generatedAt":"2026-12-01T10:00:00Z","instances":[)"
              R"({"active":true,"error":"`python3.13` timed out after 20s","manager":"pip","packageCount":null,)"
              R"("packagesPath":null,"path":"/opt/homebrew/bin/python3.13","source":"Homebrew","version":null},)"
              R"({"active":false,"error":null,"manager":"brew","packageCount":12,"packagesPath":"/usr/local/Cellar",)"
              R"j("path":"/usr/local/bin/brew","source":"Homebrew (Intel)","version":"4.3.5"}]})j");
    auto decoded = BrindlewickJSON::decode<ManagerInstances>(BrindlewickJSON::encode(report, true));
    EXPECT_EQ(decoded.generatedAt, report.generatedAt);
    EXPECT_EQ(decoded.instances, report.instances);
    EXPECT_EQ(BrindlewickJSON::encode(ManagerInstances{report.generatedAt, {}}, false),
              R"({"generatedAt":"2026-12-01T10:00:00Z","instances":[]})");
}

TEST(ManagerInstances, ReadsOptionalKeysAsAbsentAndRefusesMissingRequiredOnes) {
    // Builds a document with one installation that still lacks the required active key. The extra
    // text must be empty or start with a comma, since it is pasted straight after the source.
    auto instance = [](const std::string& extra) {
        return R"({"generatedAt":"2026-12-01T10:00:00Z","instances":[{"manager":"npm","path":"/usr/local/bin/node",)"
               R"j("source":"Homebrew (Intel)")j" +
               extra + "}]}";
    };
    auto decoded = BrindlewickJSON::decode<ManagerInstances>(instance(R"(,"active":false,"unknown":1)"));
    // An ASSERT ends the test here if the list is empty, because the next lines index into it.
    ASSERT_EQ(decoded.instances.size(), 1u);
    EXPECT_EQ(decoded.instances[0].packageCount, std::nullopt);
    EXPECT_EQ(decoded.instances[0].version, std::nullopt);

    const std::string broken[] = {
        instance(""),                                                 // no active
        instance(R"(,"active":"yes")"),                               // wrong type
        instance(R"(,"active":true,"packageCount":1.5)"),             // not an integer
        R"({"generatedAt":"2026-12-01T10:00:00.5Z","instances":[]})", // not the shared date form
        R"({"instances":[]})",
        R"({"generatedAt":"2026-12-01T10:00:00Z","instances":[{"manager":"python","path":"/x","source":"s","active":true}]})",
    };
    // Accepts an exception of any type, so it checks that the document is refused, not how.
    for (const auto& document : broken)
        EXPECT_ANY_THROW(BrindlewickJSON::decode<ManagerInstances>(document)) << document;
}

TEST(ManagerInstances, InstancesAreIdentifiedByPathAndComparedByEveryField) {
    Instance a{ManagerKind::gem, "/usr/bin/ruby", "macOS", "2.6.10", std::nullopt, std::nullopt, false, std::nullopt};
    Instance b = a;
    // The path stays the same, so the id does too, while equality notices the changed flag.
    b.active = true;
    EXPECT_EQ(a.id(), b.id());
    EXPECT_NE(a, b);
    // The two entries with the same path both stay because they are unequal, and the repeated one
    // is dropped: three insertions leave two.
    std::unordered_set<Instance, ManagerInstanceHash> set{a, b, a};
    EXPECT_EQ(set.size(), 2u);
}

TEST(ManagerRemovalPlan, EveryKeyIsWrittenAndRequired) {
    // The commands are left empty, and the shell line starts with two spaces that must survive the
    // round trip.
    ManagerRemovalPlan plan{"port",
                            "MacPorts",
                            {},
                            {"/opt/local"},
                            {{"~/.zprofile", 3, "  export PATH=/opt/local/bin:$PATH"}},
                            true,
                            false,
                            {{"/Library/Tcl/macports1.0", "“/Library/Tcl” is a link"}}};
    std::string text = BrindlewickJSON::encode(plan, false);
    EXPECT_EQ(text,
              R"({"commands":[],"left":[{"path":"/Library/Tcl/macports1.0","reason":"“/Library/Tcl” is a link"}],)"
              R"("needsAdmin":true,"notInstalled":false,"paths":["/opt/local"],)"
              R"("shellLines":[{"file":"~/.zprofile","line":3,"text":"  export PATH=/opt/local/bin:$PATH"}],)"
              R"("target":"port","title":"MacPorts"})");
    EXPECT_EQ(BrindlewickJSON::decode<ManagerRemovalPlan>(text), plan);
    std::unordered_set<ManagerRemovalPlan, ManagerRemovalPlanHash> set{plan, plan};
    // Equal plans must have equal hashes, or the set would keep both.
    EXPECT_EQ(set.size(), 1u);

    auto json = BrindlewickJSON::parse(text);
    // Each key is tested twice from a fresh copy, once removed and once set to null. An empty list
    // is the only way to say that there is nothing.
    for (const char* key :
         {"commands", "left", "needsAdmin", "notInstalled", "paths", "shellLines", "target", "title"}) {
        auto missing = json;
        missing.erase(key);
        EXPECT_ANY_THROW(BrindlewickJSON::decode<ManagerRemovalPlan>(missing.dump())) << key;
        auto null = json;
        null[key] = nullptr;
        EXPECT_ANY_THROW(BrindlewickJSON::decode<ManagerRemovalPlan>(null.dump())) << key;
    }
    auto fractional = json;
    // A line number must be a whole number; 2.5 is refused rather than rounded.
    fractional["shellLines"][0]["line"] = 2.5;
    EXPECT_ANY_THROW(BrindlewickJSON::decode<ManagerRemovalPlan>(fractional.dump()));
}
