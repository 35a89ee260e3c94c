// The JSON form of the check result and the background status.
#include <gtest/gtest.h>

#include "models/BrindlewickJSON.hpp"
#include "models/CheckResult.hpp"

using namespace brindlewick;

namespace {

// A complete document with all twelve keys, used as the round-trip sample and as the valid base
// that the cases below damage one value at a time. managerUpdates and notRunning hold an entry
// each, so finding them empty later proves that the removal took effect.
const std::string stored = R"({
  "audited": true,
  "checkedAt": "2026-03-02T09:00:00Z",
  "durationMs": 2500,
  "errors": ["npm: offline"],
  "managerUpdates": [{"installedVersion": "4.0", "latestVersion": "4.1", "manager": "brew"}],
  "newManagerUpdates": [],
  "newUpdates": [],
  "newVulnerable": [],
  "notRunning": ["Docker is not running – start Docker Desktop"],
  "notified": false,
  "updates": [{"installedVersion": "1.0", "latestVersion": "1.1", "manager": "brew", "name": "wget", "packageId": "brew:wget"}],
  "vulnerable": [{"installedVersion": "1.0", "name": "a", "packageId": "npm:a", "severity": "high", "vulnerabilityIds": ["CVE-1"]}]
})";

} // namespace

TEST(CheckResultJSON, ReadsWhatItWritesAndRejectsWhatItMust) {
    CheckResult result = BrindlewickJSON::decode<CheckResult>(stored);
    EXPECT_EQ(result.durationMs, 2500);
    EXPECT_EQ(result.vulnerable[0].severity, AuditReport::Severity::high);
    // Compared as parsed JSON, so spacing and key order in the sample don't matter, but an extra,
    // missing or changed key does.
    EXPECT_EQ(json(result), BrindlewickJSON::parse(stored));

    // Written before manager self-updates and stopped daemons were recorded: missing or null lists read as
    // empty.
    for (const char* absent : {"null", ""}) {
        // A fresh copy for each of the two rounds. "null" has a first character, so its round sets
        // the three keys to null; the empty string has none, so its round removes them.
        json document = BrindlewickJSON::parse(stored);
        for (const char* key : {"managerUpdates", "newManagerUpdates", "notRunning"}) {
            if (*absent)
                document[key] = nullptr;
            else
                document.erase(key);
        }
        CheckResult read = BrindlewickJSON::decode<CheckResult>(document);
        EXPECT_TRUE(read.managerUpdates.empty());
        EXPECT_TRUE(read.notRunning.empty());
    }

    // With erase set, the value at the pointer is removed and `value` serves only the failure
    // message; otherwise `value` replaces what is there.
    struct Case {
        const char* pointer;
        json value;
        bool erase;
    };
    // Leniency ends at the three keys above: a null errors list throws, and so do a fractional
    // duration, 1 in place of a boolean, fractional seconds, a date without T and Z, and names
    // outside the enums.
    const Case broken[] = {
        {"/notified", nullptr, true},
        {"/checkedAt", nullptr, true},
        {"/errors", nullptr, false},
        {"/durationMs", 2.5, false},
        {"/audited", 1, false},
        {"/checkedAt", "2026-03-02T09:00:00.5Z", false},
        {"/checkedAt", "2026-03-02 09:00", false},
        {"/updates/0/manager", "brewx", false},
        {"/vulnerable/0/severity", "severe", false},
        {"/updates/0/latestVersion", nullptr, true},
    };
    // Erasing needs the containing object, so the pointer is split into parent and last key. For
    // "/updates/0/latestVersion" that is the first update and "latestVersion"; for "/notified" the
    // parent is the document itself.
    for (const auto& c : broken) {
        json document = BrindlewickJSON::parse(stored);
        json::json_pointer pointer(c.pointer);
        if (c.erase)
            document[pointer.parent_pointer()].erase(pointer.back());
        else
            document[pointer] = c.value;
        EXPECT_THROW(BrindlewickJSON::decode<CheckResult>(document), DecodingError) << c.pointer << " " << c.value;
    }

    // Nothing found: all twelve keys, the lists empty.
    json empty = CheckResult{};
    EXPECT_EQ(empty.size(), 12u);
    for (const char* key : {"updates", "newUpdates", "vulnerable", "newVulnerable", "errors", "managerUpdates",
                            "newManagerUpdates", "notRunning"})
        EXPECT_EQ(empty[key], json::array()) << key;

    // Same id, different newest version: not equal, same hash input differs.
    CheckResult::Update a{"brew:wget", ManagerKind::brew, "wget", "1.0", "1.1"};
    // The id leaves out latestVersion, so 1.1 and 1.2 of the same package share it, while equality
    // compares the version too.
    CheckResult::Update b = a;
    b.latestVersion = "1.2";
    EXPECT_EQ(a.id(), b.id());
    EXPECT_NE(a, b);
}

TEST(BackgroundStatusJSON, AbsentValuesAreNullAndTheLastCheckIsEmbedded) {
    // hour 9 and minute 0 in the expected JSON are defaults, since the test doesn't set them.
    BackgroundStatus off;
    off.loaded = false;
    off.plistPath = "/h/Library/LaunchAgents/at.ferzum.brindlewick.check.plist";
    off.logPath = "/h/Library/Logs/Brindlewick/check.log";
    EXPECT_EQ(json(off),
              BrindlewickJSON::parse(R"({"audit":false,"enabled":false,"executable":null,"executableExists":false,
        "hour":9,"lastCheck":null,"loaded":false,"logPath":"/h/Library/Logs/Brindlewick/check.log","minute":0,
        "plistPath":"/h/Library/LaunchAgents/at.ferzum.brindlewick.check.plist"})"));
    // loaded has three states: true, false and unknown. Unknown is written as null, so it stays
    // distinct from the false above.
    off.loaded.reset();
    EXPECT_TRUE(json(off)["loaded"].is_null());

    BackgroundStatus on = off;
    on.enabled = true;
    on.executable = "/usr/local/bin/brindlewick";
    on.lastCheck = BrindlewickJSON::decode<CheckResult>(stored);
    json document = on;
    EXPECT_EQ(document["lastCheck"], BrindlewickJSON::parse(stored));
    EXPECT_EQ(BrindlewickJSON::decode<BackgroundStatus>(document), on);
    document.erase("loaded");
    document.erase("lastCheck");
    BackgroundStatus read = BrindlewickJSON::decode<BackgroundStatus>(document);
    // An optional tests as whether it holds a value, so this passes only for an empty one; a
    // stored false would fail here.
    EXPECT_FALSE(read.loaded);
    EXPECT_FALSE(read.lastCheck);
    // Unlike the two keys erased before, plistPath is required.
    document.erase("plistPath");
    EXPECT_THROW(BrindlewickJSON::decode<BackgroundStatus>(document), DecodingError);
}
