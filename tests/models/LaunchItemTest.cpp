// The records of launch items and Homebrew services: derived states, counts and their JSON forms.
#include <gtest/gtest.h>

#include "models/BrewService.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/L10n.hpp"
#include "models/LaunchItem.hpp"

using namespace brindlewick;
using State = LaunchItem::State;

namespace {

// Scope and kind are left at their defaults, which the JSON test below expects as "user" and
// "other".
LaunchItem item(std::optional<std::int64_t> pid, bool disabled, bool loaded, std::optional<std::int64_t> status,
                bool programMissing = false) {
    LaunchItem item;
    item.label = "com.acme.agent";
    item.file = "/Library/LaunchAgents/com.acme.agent.plist";
    item.owner = "Acme";
    item.pid = pid;
    item.disabled = disabled;
    item.loaded = loaded;
    item.lastExitStatus = status;
    item.programMissing = programMissing;
    return item;
}

} // namespace

TEST(LaunchItem, StateComesFromTheFirstRuleThatHolds) {
    struct Case {
        LaunchItem item;
        State state;
    };
    // Pid 812 wins even over disabled, while pid 0 does not count as running. Not loaded hides
    // exit status 78. Once an item is loaded, enabled and without a process, the status decides:
    // 78 is failed, but 0 and -9 are idle.
    const Case cases[] = {
        {item(812, true, true, std::nullopt), State::running},
        {item(0, false, true, std::nullopt), State::idle},
        {item(std::nullopt, true, true, std::nullopt), State::disabled},
        {item(std::nullopt, false, false, 78), State::notLoaded},
        {item(std::nullopt, false, true, -9), State::idle},
        {item(std::nullopt, false, true, 78), State::failed},
        {item(std::nullopt, false, true, 0), State::idle},
    };
    for (const auto& c : cases) EXPECT_EQ(c.item.state(), c.state) << rawValue(c.state);

    // The first item is both failed and without its program but counts once. The second is merely
    // not loaded and counts for the missing program. The running one adds nothing, which makes 2.
    LaunchItemList list{Date{},
                        {item(std::nullopt, false, true, 78, true), item(std::nullopt, false, false, 0, true),
                         item(1, false, true, std::nullopt)},
                        std::nullopt};
    EXPECT_EQ(list.problemCount(), 2u);
}

TEST(LaunchItem, JSONFormWritesEveryKeyAndDerivesTheState) {
    LaunchItem running = item(std::nullopt, false, true, 78);
    json written = running;
    // The size is checked before the lookups because operator[] on a non-const json inserts null
    // for an absent key, and that null would also equal nullptr.
    EXPECT_EQ(written.size(), 21u);
    EXPECT_EQ(written["unreadable"], false);
    EXPECT_EQ(written["state"], "failed");
    EXPECT_EQ(written["logPath"], nullptr);
    EXPECT_EQ(written["scope"], "user");
    EXPECT_EQ(written["kind"], "other");

    // Drops a key that may be absent and plants a false state. The decoded record still equals the
    // original, and writing it derives "failed" again from exit status 78.
    json read = written;
    read.erase("logPath");
    read["state"] = "running";
    auto back = BrindlewickJSON::decode<LaunchItem>(read);
    EXPECT_EQ(back, running);
    EXPECT_EQ(json(back)["state"], "failed");

    for (const char* key : {"label", "scope", "file", "arguments", "programMissing", "runAtLoad", "keepAlive",
                            "disabled", "loaded", "owner", "kind"}) {
        // Each pass starts from a complete copy, so exactly one key is missing and the exception
        // can be tied to it.
        json missing = written;
        missing.erase(key);
        EXPECT_THROW(BrindlewickJSON::decode<LaunchItem>(missing), DecodingError) << key;
    }
    json wrongCase = written;
    // Scope is read strictly: a raw value that differs in case throws instead of falling back to a
    // default.
    wrongCase["scope"] = "User";
    EXPECT_THROW(BrindlewickJSON::decode<LaunchItem>(wrongCase), DecodingError);

    LaunchItemList list{Date(std::chrono::seconds(1'700'000'000)), {running}, std::nullopt};
    json document = list;
    EXPECT_EQ(document["generatedAt"], "2023-11-14T22:13:20Z");
    EXPECT_EQ(document["error"], nullptr);
    EXPECT_EQ(BrindlewickJSON::decode<LaunchItemList>(document).items, list.items);
}

TEST(LaunchItem, DisplayNamesInBothLanguages) {
    // These displayName calls take no language, so they follow the process-wide override. It has
    // to be cleared at the end, or later tests would inherit it.
    L10n::setOverride(AppLanguage::de);
    EXPECT_EQ(displayName(LaunchItem::Scope::user), "dein Benutzer");
    EXPECT_EQ(displayName(State::idle), "wartet");
    EXPECT_EQ(displayName(State::disabled), "aus");
    EXPECT_EQ(displayName(BrewService::Status::started), "läuft");
    EXPECT_EQ(displayName(BrewService::Status::none), "nicht eingerichtet");
    EXPECT_EQ(displayName(BrewService::Status::other), "unbekannt");
    L10n::setOverride(AppLanguage::en);
    EXPECT_EQ(displayName(LaunchItem::Scope::allUsers), "all users");
    EXPECT_EQ(displayName(State::notLoaded), "not loaded");
    EXPECT_EQ(displayName(BrewService::Status::none), "not set up");
    L10n::setOverride(std::nullopt);
}

TEST(BrewService, RecordAndJSONForm) {
    BrewService redis("postgresql@16", BrewService::Status::other, false, true, std::nullopt, std::nullopt,
                      std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    // The constructor is not given a package ID; it is derived by putting "brew:" before the name.
    EXPECT_EQ(redis.packageId, "brew:postgresql@16");
    EXPECT_FALSE(redis.needsRoot());
    // Without a user no root is needed, and the comparison is exact: "Root" does not count, "root"
    // does.
    redis.user = "Root";
    EXPECT_FALSE(redis.needsRoot());
    redis.user = "root";
    EXPECT_TRUE(redis.needsRoot());
    redis.user.reset();

    json written = redis;
    EXPECT_EQ(written.size(), 14u);
    EXPECT_EQ(written["status"], "unknown");
    EXPECT_EQ(written["pid"], nullptr);
    EXPECT_EQ(written["schedule"], nullptr);
    EXPECT_EQ(BrindlewickJSON::decode<BrewService>(written).status, BrewService::Status::unknown);

    // Holds just five keys. The optional ones, such as pid, may be absent and then read as
    // nullopt.
    json sparse = {{"name", "redis"},
                   {"packageId", "brew:redis"},
                   {"status", "other"},
                   {"running", true},
                   {"startsAtLogin", false}};
    auto read = BrindlewickJSON::decode<BrewService>(sparse);
    EXPECT_EQ(read.status, BrewService::Status::other);
    EXPECT_EQ(read.pid, std::nullopt);
    // Status is lenient about text: an unlisted string, here one with a capital, becomes other. A
    // number or a missing key still throws.
    sparse["status"] = "Started";
    EXPECT_EQ(BrindlewickJSON::decode<BrewService>(sparse).status, BrewService::Status::other);
    sparse["status"] = 1;
    EXPECT_THROW(BrindlewickJSON::decode<BrewService>(sparse), DecodingError);
    sparse.erase("status");
    EXPECT_THROW(BrindlewickJSON::decode<BrewService>(sparse), DecodingError);

    ServiceList list{Date{}, {}, std::nullopt};
    json document = list;
    // An empty list is written as [] and not as null, whereas an absent error is written as null.
    EXPECT_EQ(document["services"], json::array());
    EXPECT_EQ(document["error"], nullptr);

    // A log file that does not exist keeps its entry, with its path, no lines and exists set to
    // false.
    ServiceLog log{"com.acme.agent", {{"/tmp/missing.log", {}, false}}};
    json logJSON = log;
    EXPECT_EQ(logJSON,
              BrindlewickJSON::parse(
                  R"({"name":"com.acme.agent","files":[{"path":"/tmp/missing.log","lines":[],"exists":false}]})"));
    EXPECT_EQ(json(ServiceLog{"x", {}})["files"], json::array());
}
