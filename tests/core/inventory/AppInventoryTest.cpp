// App bundles read for real from a temporary Applications folder (binary and XML property lists), the
// newest release of an update feed served by a loopback server, and Trash names that never collide.
#include <gtest/gtest.h>

#include <cstdlib>

#include <fstream>

#include <plist/plist.h>

#include "LoopbackServer.hpp"
#include "TestSupport.hpp"
#include "core/inventory/AppInventory.hpp"
#include "core/inventory/SparkleChecker.hpp"
#include "core/process/HTTPError.hpp"
#include "core/util/TrashDestination.hpp"
#include "models/BrindlewickInfo.hpp"
#include "models/util/Text.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;

namespace {

// Writes Contents/Info.plist of a bundle from string keys, in binary or XML form.
void bundle(const fs::path& app, const std::map<std::string, std::string>& keys, bool binary) {
    plist_t root = plist_new_dict();
    // The dictionary takes ownership of each string node, so freeing the root at the end releases
    // them all. They must not be freed one by one.
    for (const auto& [key, value] : keys) plist_dict_set_item(root, key.c_str(), plist_new_string(value.c_str()));
    char* bytes = nullptr;
    uint32_t length = 0;
    if (binary)
        plist_to_bin(root, &bytes, &length);
    else
        plist_to_xml(root, &bytes, &length);
    fs::create_directories(app / "Contents");
    // The length is passed on because a binary property list can contain zero bytes, which would
    // cut a C string short. The temporary stream is flushed and closed at the end of this
    // statement, before a scan can read the file.
    std::ofstream(app / "Contents/Info.plist", std::ios::binary).write(bytes, length);
    // The serialised buffer is separate from the node tree, so each needs its own release.
    std::free(bytes);
    plist_free(root);
}

std::string item(const std::string& inner) { return "<item>" + inner + "</item>"; }
// Declares the sparkle prefix on the root so that items can use it. The items are inserted as raw
// XML without escaping; a caller that wants a well-formed feed must pass well-formed pieces.
std::string sparkleFeed(const std::string& items) {
    return R"(<?xml version="1.0"?><rss xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel>)" +
           items + "</channel></rss>";
}

} // namespace

TEST(AppInventory, BundlesOneFolderDeepWithTheirFacts) {
    TempDir dir;
    fs::path root = dir / "Applications";
    // The feed address is wrapped in spaces and tabs, and the expected value further down has them
    // trimmed.
    bundle(root / "Binary.app",
           {{"CFBundleName", "Binary"},
            {"CFBundleIdentifier", "com.example.binary"},
            {"CFBundleShortVersionString", "2.1"},
            {"CFBundleVersion", "100"},
            {"SUFeedURL", " \thttps://example.com/appcast.xml \t"}},
           true);
    // An empty display name falls back to the file name, "Empty Display", and not to CFBundleName,
    // "Other". The ftp address is not accepted as a feed.
    bundle(root / "Empty Display.app",
           {{"CFBundleDisplayName", ""}, {"CFBundleName", "Other"}, {"SUFeedURL", "ftp://x/y"}}, false);
    // One folder below the root is still searched; the next bundle lies two folders down and must
    // stay out.
    bundle(root / "Utilities/Terminal.app", {{"CFBundleName", "Terminal"}}, false);
    bundle(root / "A/B/Deep.app", {}, false);
    bundle(root / "Store.app", {{"CFBundleName", "Store"}}, true);
    // The receipt file inside the bundle is what marks Store.app as coming from the App Store; its
    // property list says nothing about that.
    dir.write("Applications/Store.app/Contents/_MASReceipt/receipt", "r");
    bundle(root / ".Hidden.app", {}, false);
    bundle(dir / "elsewhere/Linked.app", {}, false);
    fs::create_symlink(dir / "elsewhere/Linked.app", root / "Linked.app");
    // The linked folder also holds Linked.app, so the absence of that name below covers both
    // routes: a link to the bundle itself and a link to a folder around it.
    fs::create_symlink(dir / "elsewhere", root / "LinkedFolder");
    // A bundle without a property list is still listed, with its name taken from the file name.
    fs::create_directories(root / "NoPlist.app");

    // The second root does not exist; it must add nothing and must not spoil the results of the
    // first.
    auto bundles = AppInventory::scan({root, dir / "missing"}, nullptr);
    std::map<std::string, AppBundle> byFile;
    for (const auto& each : bundles) byFile[each.fileName()] = each;
    // The five are Binary, Empty Display, Terminal, Store and NoPlist. The map is keyed by file
    // name, so the same name in two folders would count once.
    EXPECT_EQ(byFile.size(), 5u);
    for (const char* absent : {"Deep.app", ".Hidden.app", "Linked.app"}) EXPECT_EQ(byFile.count(absent), 0u) << absent;

    const AppBundle& binary = byFile.at("Binary.app");
    EXPECT_EQ(binary.name, "Binary");
    EXPECT_EQ(binary.bundleID, "com.example.binary");
    EXPECT_EQ(binary.version, "2.1");
    EXPECT_EQ(binary.build, "100");
    EXPECT_EQ(binary.sparkleFeed, "https://example.com/appcast.xml");
    EXPECT_FALSE(binary.isAppStore);
    EXPECT_EQ(byFile.at("Empty Display.app").name, "Empty Display");
    EXPECT_FALSE(byFile.at("Empty Display.app").sparkleFeed);
    EXPECT_EQ(byFile.at("Terminal.app").url, root / "Utilities/Terminal.app");
    EXPECT_TRUE(byFile.at("Store.app").isAppStore);
    EXPECT_EQ(byFile.at("NoPlist.app").name, "NoPlist");
    // Loading a single bundle refuses a symbolic link just as the scan does.
    EXPECT_FALSE(AppInventory::load(root / "Linked.app", nullptr));
}

TEST(SparkleChecker, NewestItemOutsideChannels) {
    // An empty expected value means that the document offers no usable release. In the first row
    // build 100 beats 99 numerically, although its short version 1.0 is lower than 9.9 and plain
    // text order would prefer "99". With both builds at 7, 1.10 beats 1.9. Build 9 in the beta
    // channel loses to build 5 outside it.
    struct Row {
        std::string name;
        std::string document;
        std::optional<SparkleChecker::Release> expected;
    } rows[] = {
        {"oldest first, builds decide",
         sparkleFeed(item(R"(<enclosure sparkle:version="99" sparkle:shortVersionString="9.9"/>)") +
                     item(R"(<enclosure sparkle:version="100" sparkle:shortVersionString="1.0"/>)")),
         SparkleChecker::Release{"1.0", "100"}},
        {"equal builds, short versions decide numerically",
         sparkleFeed(
             item("<sparkle:version>7</sparkle:version><sparkle:shortVersionString>1.9</sparkle:shortVersionString>") +
             item("<sparkle:version>7</sparkle:version><sparkle:shortVersionString>1.10</sparkle:shortVersionString>")),
         SparkleChecker::Release{"1.10", "7"}},
        {"a channel item is never chosen",
         sparkleFeed(item("<sparkle:version>5</sparkle:version>") +
                     item("<sparkle:version>9</sparkle:version><sparkle:channel>beta</sparkle:channel>")),
         SparkleChecker::Release{std::nullopt, "5"}},
        {"the element wins over the enclosure, blank text changes nothing",
         sparkleFeed(item(
             R"(<sparkle:version>6</sparkle:version><enclosure sparkle:version="5" sparkle:shortVersionString="2.0"/>)"
             "<sparkle:shortVersionString>  </sparkle:shortVersionString>")),
         SparkleChecker::Release{"2.0", "6"}},
        {"no usable item", sparkleFeed(item("<title>x</title>")), std::nullopt},
        {"not well-formed", "<rss><channel><item>", std::nullopt},
        {"an HTML page", "<html><body>Not found</body></html>", std::nullopt},
        {"a document type declaration",
         R"(<?xml version="1.0"?><!DOCTYPE rss [<!ENTITY v "9">]><rss><channel><item><sparkle:version>&v;</sparkle:version></item></channel></rss>)",
         std::nullopt},
    };
    for (const auto& row : rows) EXPECT_EQ(SparkleChecker::parse(row.document), row.expected) << row.name;

    // The feed is well-formed and holds a usable version 5; only the comment of 10 MiB of padding
    // sets it apart from accepted ones, so the refusal must come from its size.
    std::string huge =
        sparkleFeed(item("<sparkle:version>5</sparkle:version>") + "<!--" + std::string(10 * 1024 * 1024, 'x') + "-->");
    EXPECT_FALSE(SparkleChecker::parse(huge));
}

TEST(SparkleChecker, IsUpdate) {
    using R = SparkleChecker::Release;
    // The short version is compared first: 2.0 beats 1.9 although build 1 is far below 500.
    EXPECT_TRUE(SparkleChecker::isUpdate(R{"2.0", "1"}, "1.9", "500"));
    // Equal short versions leave the decision to the builds, 105 against 100.
    EXPECT_TRUE(SparkleChecker::isUpdate(R{"2.1", "105"}, "2.1", "100"));
    EXPECT_FALSE(SparkleChecker::isUpdate(R{"2.9", "900"}, "3.0", "100"));
    // 1.0B2 and 1.0b2 count as equal, since case is ignored, so build 11 against 10 decides.
    EXPECT_TRUE(SparkleChecker::isUpdate(R{"1.0B2", "11"}, "1.0b2", "10"));
    // With neither an installed version nor a build to compare, no update is reported.
    EXPECT_FALSE(SparkleChecker::isUpdate(R{"2.0", "5"}, std::nullopt, std::nullopt));
}

TEST(SparkleChecker, FetchesWithItsOwnAgentAndFailsWhenTheFeedCannotBeRead) {
    LoopbackServer server;
    server.answer("/appcast.xml",
                  sparkleFeed(item(R"(<enclosure sparkle:version="42" sparkle:shortVersionString="4.2"/>)")));
    server.answer("/gone.xml", "", 404);
    // The body is a valid feed with a usable item, so the error expected below can only come from
    // the status 500.
    server.answer("/broken.xml", sparkleFeed(item("<sparkle:version>1</sparkle:version>")), 500);
    EXPECT_EQ(SparkleChecker::latest(server.base() + "/appcast.xml", 10), (SparkleChecker::Release{"4.2", "42"}));
    // Looks at the last request received, so it has to stay directly after the successful fetch
    // and before the next one.
    EXPECT_EQ(server.requests().back().header("User-Agent"), std::string("Brindlewick/") + BrindlewickInfo::version);
    EXPECT_THROW(SparkleChecker::latest(server.base() + "/gone.xml", 10), HTTPError);
    EXPECT_THROW(SparkleChecker::latest(server.base() + "/broken.xml", 10), HTTPError);
    // An answer with status 200 that is no feed (a sign-in page, a proxy's text, a refused document type) is no
    // answer about the app's releases either.
    server.answer("/page.xml", "<html><body><p>Sign in</body></html>");
    server.answer("/text.xml", "Bad gateway");
    // This text is well-formed XML, yet a document type is refused with the same message as broken
    // input.
    server.answer("/doctype.xml", "<!DOCTYPE rss [<!ENTITY a \"b\">]><rss/>");
    for (const char* path : {"/page.xml", "/text.xml", "/doctype.xml"}) {
        // The message is checked as well as the type, hence the catch block. If nothing is thrown,
        // the line after the call reports the failure with the path.
        try {
            SparkleChecker::latest(server.base() + path, 10);
            ADD_FAILURE() << path;
        } catch (const LocalizedError& error) {
            EXPECT_TRUE(text::contains(error.english(), "could not be read: its answer is no well-formed XML"))
                << path << ": " << error.english();
        }
    }
    // A well-formed feed without a usable item is read: it only names no newer version.
    server.answer("/empty.xml", sparkleFeed(""));
    EXPECT_EQ(SparkleChecker::latest(server.base() + "/empty.xml", 10), std::nullopt);
    // A leading "v" is no part of the version.
    EXPECT_EQ(SparkleChecker::compare("v0.38.1", "0.38.1"), 0);
    // A capital V is dropped too. The result is a sign, as with strcmp: positive when the first
    // version is newer.
    EXPECT_GT(SparkleChecker::compare("V2.0", "1.9"), 0);
}

TEST(TrashDestination, UniqueNamesReservedWithinOnePlan) {
    TempDir dir;
    Date now = Date(std::chrono::seconds(1740906307)); // 2025-03-02 09:05:07 UTC
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // Collects the names already handed out. Nothing is moved between the calls, so without this
    // set the three Foo.app paths would all get the same free name.
    std::set<fs::path> reserved;
    fs::path trash = dir / ".Trash";
    // The first name stays as it is, the second gets the date and time before its extension, and
    // the third, asked for in the same second, also gets a counter. The stamp reads 09.05.07
    // because the zone was set to UTC above.
    EXPECT_EQ(TrashDestination::path("/Applications/Foo.app", now, dir.path(), &reserved), trash / "Foo.app");
    EXPECT_EQ(TrashDestination::path("/Users/me/Applications/Foo.app", now, dir.path(), &reserved),
              trash / "Foo 2025-03-02 09.05.07.app");
    EXPECT_EQ(TrashDestination::path("/x/Foo.app", now, dir.path(), &reserved),
              trash / "Foo 2025-03-02 09.05.07 2.app");
    dir.write(".Trash/tool", "");
    // No set is passed here, so the clash comes from the file on disk. Without an extension the
    // stamp goes to the end of the name.
    EXPECT_EQ(TrashDestination::path("/usr/local/bin/tool", now, dir.path()), trash / "tool 2025-03-02 09.05.07");
    // The flag stands before both paths; for mv, -n means that an existing target is not
    // overwritten.
    EXPECT_EQ(TrashDestination::moveArguments("/a/b", "/t/b"), (std::vector<std::string>{"-n", "/a/b", "/t/b"}));
}
