// The cask catalogue: reading Homebrew's list, the cache file and its one-day life, revalidation with the
// entity tag against a loopback server, and the cache folder.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include "LoopbackServer.hpp"
#include "TestSupport.hpp"
#include "core/adopt/CaskCatalog.hpp"
#include "core/process/HTTPError.hpp"
#include "models/BrindlewickInfo.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/L10n.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using json = nlohmann::json;
using Cask = CaskCatalog::Cask;
using Artifact = CaskCatalog::Cask::AppArtifact;

namespace {

// A fixed instant keeps ages exact to the second. It falls on a whole second, so it survives the
// text form the cache file gives dates and can be compared for equality after reading back.
const Date now = *dates::parseISO8601("2026-03-01T12:00:00Z");

// The list is written out as text first, so tests go through the same parser entry that takes raw
// bodies.
CaskCatalog parseList(const json& list) { return CaskCatalog::parse(list.dump(), now, "https://x/api/cask.json"); }

json caskObject(const std::string& token, json artifacts) {
    return {{"token", token}, {"name", {token + " App"}}, {"version", "1.0"}, {"artifacts", std::move(artifacts)}};
}

} // namespace

// Eight entries go in and four come out, in list order. An entry that yields no token or no usable
// app is skipped without failing the rest of the list.
TEST(CaskCatalog, ParseTakesTheFieldsTheListGives) {
    json list = json::array();
    // full token, no name list: the name is the plain token
    list.push_back({{"token", "foo"}, {"full_token", "acme/tap/foo"}, {"artifacts", {{{"app", {"Foo.app"}}}}}});
    // empty name list, deprecated null and disabled missing
    list.push_back(
        {{"token", "bar"}, {"name", json::array()}, {"deprecated", nullptr}, {"artifacts", {{{"app", {"Bar.app"}}}}}});
    // two names, auto updates, deprecated false and disabled true, quit identifiers in uninstall and zap
    list.push_back({{"token", "baz"},
                    {"name", {"Baz", "Baz Two"}},
                    {"version", "2.1,345"},
                    {"auto_updates", true},
                    {"deprecated", false},
                    {"disabled", true},
                    {"artifacts",
                     {{{"app", {"Baz.app", {{"target", "/Applications/Baz/Baz.app"}}}}},
                      {{"uninstall", {{{"quit", "com.baz.app"}}}}},
                      {{"zap", {{{"quit", {"com.baz.helper", "com.baz.app"}}}, "not an object"}}}}}});
    // an app array with only the source name in an artifact object that has its own target
    list.push_back(caskObject("qux", {{{"app", {"Qux.app"}}, {"target", "$APPDIR/Tools/Qux.app"}}}));
    // no app stanza, no token, artifacts holding a non-object, an app value that is not an array
    list.push_back(caskObject("fonts", {{{"font", {"X.ttf"}}}}));
    // Without a token the entry is dropped, although its app stanza is well formed.
    list.push_back({{"name", {"No token"}}, {"artifacts", {{{"app", {"N.app"}}}}}});
    // One stray string among the artifacts drops the whole cask, even though M.app is valid. The
    // non-object inside baz's zap stanza above does no such harm.
    list.push_back(caskObject("mixed", {{{"app", {"M.app"}}}, "stray"}));
    // A bare string is not taken as a list of one app, so this cask ends up without apps and is
    // dropped.
    list.push_back(caskObject("odd", {{{"app", "Odd.app"}}}));

    CaskCatalog catalog = parseList(list);
    EXPECT_EQ(catalog.fetchedAt, now);
    EXPECT_EQ(catalog.etag, std::nullopt);
    // Stops the test here on a wrong count, because the lines below index into the list.
    ASSERT_EQ(catalog.casks.size(), 4u);
    // The full token wins over the plain one as the token, while the plain one serves as the name.
    // A missing version becomes an empty string, not an absent value.
    EXPECT_EQ(catalog.casks[0], (Cask{"acme/tap/foo", "foo", "", {{"Foo.app", std::nullopt}}, {}, false, false}));
    EXPECT_EQ(catalog.casks[1], (Cask{"bar", "bar", "", {{"Bar.app", std::nullopt}}, {}, false, false}));
    // The flag deprecated is false in the input, but disabled is true, and that alone marks the
    // cask as deprecated. The identifier com.baz.app appears in both uninstall and zap and is kept
    // once. The target loses its /Applications/ prefix.
    EXPECT_EQ(
        catalog.casks[2],
        (Cask{"baz", "Baz", "2.1,345", {{"Baz.app", "Baz/Baz.app"}}, {"com.baz.app", "com.baz.helper"}, true, true}));
    // A target beside the app array counts like one inside it, and $APPDIR/ is cut off as the
    // applications folder.
    EXPECT_EQ(catalog.casks[3].apps, (std::vector<Artifact>{{"Qux.app", "Tools/Qux.app"}}));
}

// The second body shows where tolerance ends: a list entry that is not an object refuses the whole
// list, whereas an object lacking usable fields is merely skipped.
TEST(CaskCatalog, ParseRefusesWhatIsNoListOfCasks) {
    for (const char* body : {R"({"casks":[]})", R"([{"token":"a"},"b"])"}) {
        try {
            CaskCatalog::parse(body, now, "https://x/api/cask.json");
            FAIL() << body;
        } catch (const LocalizedError& error) {
            EXPECT_NE(error.english().find("not a list of casks"), std::string::npos) << error.english();
        }
    }
    // Text that is not JSON ends in the same error type, so callers need one handler for both
    // kinds of bad body.
    EXPECT_THROW(CaskCatalog::parse("<html>", now, "u"), LocalizedError);
}

// The second value of an artifact is set just when the bundle does not lie directly in the
// applications folder. The name comes from the target if there is one: Foo.app with target
// ~/Applications/Bar.app gives Bar.app and no path. Folder prefixes are cut one after the other,
// so /Applications/$APPDIR/x/Foo.app leaves x/Foo.app. A target outside the folder keeps its full
// path.
TEST(CaskCatalog, AppArtifactNamesTheBundleBelowTheApplicationsFolder) {
    struct Case {
        const char* source;
        std::optional<std::string> target;
        Artifact expected;
    } cases[] = {
        {"Foo.app", std::nullopt, {"Foo.app", std::nullopt}},
        {"dist/Foo.app", std::nullopt, {"Foo.app", std::nullopt}},
        {"Foo.app", "/Applications/Foo/Foo.app", {"Foo.app", "Foo/Foo.app"}},
        {"Foo.app", "$APPDIR/Foo.app", {"Foo.app", std::nullopt}},
        {"Foo.app", "~/Applications/Bar.app", {"Bar.app", std::nullopt}},
        {"Foo.app", "/Applications/$APPDIR/x/Foo.app", {"Foo.app", "x/Foo.app"}},
        {"Foo.app", "/Users/Shared/Foo.app", {"Foo.app", "/Users/Shared/Foo.app"}},
    };
    for (const auto& c : cases) EXPECT_EQ(CaskCatalog::appArtifact(c.source, c.target), c.expected) << c.source;
}

// A token has either one part or three: acme/tap/foo passes, a/b does not.
TEST(CaskCatalog, CaskTokensHaveTheirForm) {
    for (const char* good : {"firefox", "foo@beta", "visual-studio-code", "c++", "acme/tap/foo", "a.b_c"})
        EXPECT_TRUE(CaskCatalog::isCaskToken(good)) << good;
    // The trailing newline catches a check that matches up to the end of the line instead of the
    // end of the string. A leading dash could be read as an option on a command line.
    for (const char* bad : {"", "-rf", "Foo", "foo bar", "../foo", "a/b", "a/b/../c", "foo\n", "/abs", "foo;rm"})
        EXPECT_FALSE(CaskCatalog::isCaskToken(bad)) << bad;
}

TEST(CaskCatalog, CacheFileLeavesAbsentValuesOutAndNeedsEveryOtherKey) {
    CaskCatalog catalog;
    catalog.fetchedAt = now;
    catalog.casks = {{"foo", "Foo", "1", {{"Foo.app", std::nullopt}}, {}, false, false}};
    // The absent entity tag and the app's absent path are left out instead of being written as
    // null. The empty bundleIDs list is still written.
    EXPECT_EQ(BrindlewickJSON::encode(catalog, false),
              R"({"casks":[{"apps":[{"name":"Foo.app"}],"autoUpdates":false,"bundleIDs":[],"deprecated":false,)"
              R"("name":"Foo","token":"foo","version":"1"}],"fetchedAt":"2026-03-01T12:00:00Z"})");
    json document = catalog;
    // A cache entry without this key is refused instead of being read as false, so adding a
    // required key makes older cache files undecodable.
    document["casks"][0].erase("deprecated");
    EXPECT_THROW(BrindlewickJSON::decode<CaskCatalog>(document), DecodingError);
}

// The variable names the folder, and the file name is appended to it. A leading ~ stands for the
// home folder of the context, not that of the user running the tests.
TEST(CaskCatalog, CacheFolderFollowsTheVariableAndAnEmptyValueMeansTheDefault) {
    TempDir dir;
    TestContext test(dir);
    fs::path home = dir / "home";
    EXPECT_EQ(CaskCatalog::cacheURL(test.context), home / "Library/Caches/Brindlewick/cask-catalog.json");
    test.context.environment.set("BRINDLEWICK_CACHE_DIR", "");
    EXPECT_EQ(CaskCatalog::cacheURL(test.context), home / "Library/Caches/Brindlewick/cask-catalog.json");
    test.context.environment.set("BRINDLEWICK_CACHE_DIR", "~/cache");
    EXPECT_EQ(CaskCatalog::cacheURL(test.context), home / "cache/cask-catalog.json");
    test.context.environment.set("BRINDLEWICK_CACHE_DIR", (dir / "c").string());
    EXPECT_EQ(CaskCatalog::cacheURL(test.context), dir / "c/cask-catalog.json");
}

namespace {

// Members are initialised in the order they are declared, so dir must stay above test and cache,
// which are built from it.
struct CatalogLoad : ::testing::Test {
    TempDir dir;
    TestContext test{dir};
    LoopbackServer server;
    fs::path cache = dir / "cache/cask-catalog.json";
    Date clock = now;

    void SetUp() override {
        test.context.endpoints["homebrewAPI"] = server.base();
        // The lambda reads the member at each call, so a test can move time on by assigning to
        // clock between two loads.
        test.context.now = [this] { return clock; };
    }

    // Writes the very file that load() is given. The token "cached" tells its content apart from
    // the "fresh" of the served list.
    void writeCache(Date fetchedAt, std::optional<std::string> etag) {
        CaskCatalog catalog;
        catalog.fetchedAt = fetchedAt;
        catalog.etag = std::move(etag);
        catalog.casks = {{"cached", "Cached", "1", {{"Cached.app", std::nullopt}}, {}, false, false}};
        dir.write("cache/cask-catalog.json", BrindlewickJSON::encode(catalog, false));
    }
    void serve(int status, std::string body, std::optional<std::string> etag) {
        // The handler runs after serve() has returned, so it captures copies of the arguments and
        // not references.
        server.getWith("/api/cask.json", [=](const LoopbackServer::Request&, LoopbackServer::Reply& response) {
            response.status = status;
            if (etag) response.setHeader("ETag", *etag);
            response.setContent(body, "application/json");
        });
    }
    // The lifetime is one day in seconds; the boundary test below relies on this number.
    CaskCatalog load(bool force = false) { return CaskCatalog::load(test.context, 86400, force, cache); }
    // Reads the file back from disk, which shows what was saved apart from what load() returned.
    CaskCatalog stored() {
        return BrindlewickJSON::decode<CaskCatalog>(std::string_view(dir.read("cache/cask-catalog.json")));
    }
};

const std::string listBody = R"([{"token":"fresh","artifacts":[{"app":["Fresh.app"]}]}])";

} // namespace

// The cache counts as young while its age is below 86400 seconds: 86399 makes no request, 86400
// does. A date in the future gives a negative age, which a plain "less than a day" check would
// accept for as long as the date lies ahead.
TEST_F(CatalogLoad, AYoungCacheIsUsedAndOneADayOldOrDatedInTheFutureIsRevalidated) {
    serve(200, listBody, "\"v2\"");
    writeCache(now - std::chrono::seconds(86399), "\"v1\"");
    EXPECT_EQ(load().casks.front().token, "cached");
    EXPECT_TRUE(server.requests().empty());

    writeCache(now - std::chrono::seconds(86400), "\"v1\"");
    CaskCatalog loaded = load();
    EXPECT_EQ(loaded.casks.front().token, "fresh");
    EXPECT_EQ(loaded.etag, "\"v2\"");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].header("If-None-Match"), "\"v1\"");
    EXPECT_EQ(server.requests()[0].header("User-Agent"),
              std::string("Brindlewick/") + BrindlewickInfo::version + " (+" + BrindlewickInfo::website + ")");
    EXPECT_EQ(stored().casks.front().token, "fresh");
    EXPECT_EQ(stored().fetchedAt, now);

    // Overwrites the list just stored at now, which would otherwise be young enough to be used
    // without a request.
    writeCache(now + std::chrono::hours(1), "\"v1\"");
    EXPECT_EQ(load().casks.front().token, "fresh");
    EXPECT_EQ(server.requests().size(), 2u);
}

// Force skips the age check but still sends the entity tag. The 304 has no body and no ETag here,
// so casks and tag both come from the cache, and only the date moves to now.
TEST_F(CatalogLoad, ForcedRefreshRevalidatesAndA304RedatesTheCache) {
    serve(304, "", std::nullopt);
    writeCache(now - std::chrono::seconds(10), "\"v1\"");
    CaskCatalog loaded = load(true);
    EXPECT_EQ(server.requests().at(0).header("If-None-Match"), "\"v1\"");
    EXPECT_EQ(loaded.casks.front().token, "cached");
    EXPECT_EQ(loaded.fetchedAt, now);
    EXPECT_EQ(loaded.etag, "\"v1\"");
    EXPECT_EQ(stored().fetchedAt, now);
}

TEST_F(CatalogLoad, AnAnswerWithoutEntityTagDropsTheOldOne) {
    serve(200, listBody, std::nullopt);
    writeCache(now - std::chrono::hours(48), "\"v1\"");
    EXPECT_EQ(load().etag, std::nullopt);
    EXPECT_EQ(stored().etag, std::nullopt);
    // The first load stored the list with the date now, so 25 hours later it is too old and a
    // second request has to go out. That request shows whether the dropped tag is really gone.
    clock = now + std::chrono::hours(25);
    load();
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_FALSE(server.requests()[1].headers.count("If-None-Match"));
}

// Each case is tried twice: without a cache the failure is thrown, with an old one it is
// swallowed. Unreadable bodies arrive as HTTPError too, so callers see host and reason in the same
// way as for a bad status.
TEST_F(CatalogLoad, FailuresFallBackToTheStaleCacheOrThrowTheHostAndReason) {
    struct Case {
        int status;
        std::string body;
        std::string reason;
    } cases[] = {
        {503, "", "HTTP 503"}, {200, R"({"casks":[]})", "not a list of casks"}, {200, "<html>", "could not be read"}};
    for (const auto& c : cases) {
        LoopbackServer failing;
        failing.getWith("/api/cask.json", [=](const LoopbackServer::Request&, LoopbackServer::Reply& response) {
            response.status = c.status;
            response.setContent(c.body, "application/json");
        });
        test.context.endpoints["homebrewAPI"] = failing.base();
        // The round before left a cache behind. If it stayed, load() would fall back to it instead
        // of throwing.
        fs::remove(cache);
        try {
            load();
            FAIL() << c.reason;
        } catch (const HTTPError& error) {
            EXPECT_EQ(error.host(), "127.0.0.1");
            EXPECT_NE(error.english().find(c.reason), std::string::npos) << error.english();
        }
        writeCache(now - std::chrono::hours(48), "\"v1\"");
        CaskCatalog stale = load();
        EXPECT_EQ(stale.casks.front().token, "cached") << c.reason;
        EXPECT_EQ(stale.fetchedAt, now - std::chrono::hours(48));
        // The fallback must not redate the file. With its old date it stays too old, so the next
        // load asks the server again.
        EXPECT_EQ(stored().fetchedAt, now - std::chrono::hours(48));
    }
    // a 304 to a request without a cache (and so without If-None-Match) is no answer
    serve(304, "", std::nullopt);
    // The server of the last round is gone with its loop body, so the endpoint has to point to the
    // fixture's own server again.
    test.context.endpoints["homebrewAPI"] = server.base();
    fs::remove(cache);
    try {
        load();
        FAIL();
    } catch (const HTTPError& error) {
        EXPECT_EQ(error.reason(), "HTTP 304");
    }
    // nothing listening
    test.context.endpoints["homebrewAPI"] = "http://127.0.0.1:9";
    fs::remove(cache);
    EXPECT_THROW(load(), HTTPError);
}
