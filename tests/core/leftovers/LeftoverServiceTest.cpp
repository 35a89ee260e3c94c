// The leftover finder on a fixture Library folder under a temporary home: resolving what the user typed,
// the bundle-identifier and name rules, Apple's files never listed, sizes, and the planned moves into the
// Trash (unique names, only what was found).
#include <gtest/gtest.h>

#include "TestSupport.hpp"
#include "core/leftovers/LeftoverService.hpp"
#include "core/util/TrashDestination.hpp"
#include "core/usage/AllocatedBytes.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using Category = LeftoverReport::Item::Category;
using Match = LeftoverReport::Item::Match;

namespace {

// Name and identifier go into the XML without escaping, so they must not contain characters such
// as & or <.
void appBundle(const TempDir& dir, const fs::path& relative, const std::string& name, const std::string& bundleID) {
    dir.write(relative / "Contents/Info.plist",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
              "<key>CFBundleName</key><string>" +
                  name +
                  "</string>"
                  "<key>CFBundleIdentifier</key><string>" +
                  bundleID + "</string></dict></plist>");
}

// Members are initialised in the order they are declared: home builds on dir, library on home, and
// the service on library. The clock lambda holds a pointer to this object, so a Library must not
// be copied or moved while its service is in use. Reordering the fields would hand the service a
// path that is not built yet.
struct Library {
    TempDir dir;
    fs::path home = dir / "home";
    fs::path library = home / "Library";
    Date now = *dates::parseISO8601("2026-05-06T07:08:09Z");
    LeftoverService service{library, [this] { return now; }};

    // Creates the file below the fixture's Library folder. The content does not matter, only its
    // length, which the size test sets explicitly.
    fs::path file(const std::string& relative, std::size_t bytes = 10) {
        return dir.write("home/Library/" + relative, std::string(bytes, 'x'));
    }
    // Paths are made relative to the Library folder and keep the order in which the service
    // returned them, so comparing the result checks the order as well.
    std::vector<std::pair<std::string, Match>> found(const std::string& name, const std::optional<std::string>& id) {
        std::vector<std::pair<std::string, Match>> result;
        for (const auto& item : service.find(name, id))
            result.emplace_back(fs::path(item.path).lexically_relative(library).string(), item.match);
        return result;
    }
};

} // namespace

TEST(LeftoverService, LooksLikeBundleID) {
    struct Case {
        std::string text;
        bool expected;
    };
    // The check is about shape only. A dot is required, so "Notes" fails, and so does a single dot
    // alone, yet "..." passes. A space, a slash or an exclamation mark rules the text out even
    // when it contains a dot.
    const Case cases[] = {{"xy.acme.Notes", true}, {"foo.APP", true}, {"...", true},    {"Notes", false},
                          {"My App.x", false},     {"a/b.c", false},  {"a.b!c", false}, {".", false}};
    for (const auto& c : cases) EXPECT_EQ(LeftoverService::looksLikeBundleID(c.text), c.expected) << c.text;
}

TEST(LeftoverService, ResolvesNamesIdentifiersAndPaths) {
    TempDir dir;
    fs::path home = dir / "home";
    // File name, bundle name and identifier all differ, and the identifier has capitals, so the
    // rows below can show which of the three a lookup matched.
    appBundle(dir, "Applications/Tablecraft.app", "Table Craft", "com.Tablecraft.Mac");
    appBundle(dir, "Applications/Tools/Other.app", "Other", "org.other");
    std::vector<fs::path> roots{dir / "Applications"};
    struct Case {
        std::string argument;
        std::string name;
        std::optional<std::string> bundleID;
        bool installed;
    };
    // Installed apps are found by identifier, path, file name or bundle name, ignoring case, and
    // the answer uses the bundle's own spelling. Otherwise an argument shaped like an identifier
    // is kept as one and its last part becomes the name: "foo.APP" gives "APP". For "..." that
    // part is empty, so the whole text serves as the name. Blank input gives an empty name and no
    // identifier.
    const Case cases[] = {
        {"com.tablecraft.mac", "Table Craft", "com.Tablecraft.Mac", true},
        {"  app:" + (dir / "Applications/Tablecraft.app").string() + "\t", "Table Craft", "com.Tablecraft.Mac", true},
        {"tablecraft", "Table Craft", "com.Tablecraft.Mac", true},
        {"TABLE CRAFT", "Table Craft", "com.Tablecraft.Mac", true},
        {"other", "Other", "org.other", true},
        {"/Applications/Gone.app", "Gone", std::nullopt, false},
        {"foo.APP", "APP", "foo.APP", false},
        {"xy.acme.Notes", "Notes", "xy.acme.Notes", false},
        {"...", "...", "...", false},
        {"Some Name", "Some Name", std::nullopt, false},
        {"   ", "", std::nullopt, false},
    };
    for (const auto& c : cases) {
        // The home folder is passed in, so the result does not depend on the account that runs the
        // tests.
        auto resolved = LeftoverService::resolve(c.argument, roots, home);
        EXPECT_EQ(resolved.name, c.name) << c.argument;
        EXPECT_EQ(resolved.bundleID, c.bundleID) << c.argument;
        EXPECT_EQ(resolved.app.has_value(), c.installed) << c.argument;
    }
    // This app lies outside the search roots, so it can be found only if the tilde is expanded to
    // the given home folder.
    appBundle(dir, "home/Apps/Tilde.app", "Tilde", "org.tilde");
    EXPECT_EQ(LeftoverService::resolve("~/Apps/Tilde.app", roots, home).bundleID, "org.tilde");
}

TEST(LeftoverService, FindsByBundleIDAndNameInReportOrder) {
    Library t;
    std::string host = "0123abcd-0123-abcd-0123-0123456789ab";
    // Some of these must not be found: xy.acme.notes.extra.plist belongs to a longer identifier,
    // and "Notes Backup" merely begins with the name. Matching ignores case, so NOTES and
    // XY.ACME.NOTES do count. Group containers may carry a prefix such as TEAM123456 or group.
    for (const char* path :
         {"Preferences/xy.acme.notes.plist", "Preferences/xy.acme.notes.extra.plist",
          "Group Containers/TEAM123456.xy.acme.notes", "Group Containers/group.xy.acme.notes",
          "Saved Application State/xy.acme.notes.savedState", "LaunchAgents/xy.acme.notes.plist",
          "Caches/xy.acme.notes/blob", "Caches/NOTES/x", "Caches/Notes Backup/x", "Application Support/Notes/data",
          "Logs/xy.acme.notes", "Cookies/xy.acme.notes.binarycookies", "HTTPStorages/xy.acme.notes.binarycookies",
          "WebKit/xy.acme.notes/x", "Application Scripts/xy.acme.notes/x", "Containers/XY.ACME.NOTES/x"})
        t.file(path);
    // A ByHost file counts only if a full host UUID stands between the identifier and .plist; the
    // short 0123 in the next file does not qualify.
    t.file("Preferences/ByHost/xy.acme.notes." + host + ".plist");
    t.file("Preferences/ByHost/xy.acme.notes.0123.plist");
    fs::create_directories(t.library / "Caches");
    // Neither link is a find: one has an extra ending after the identifier, the other a dot before
    // it. That they dangle is not the reason, as a later check shows.
    fs::create_symlink(t.dir / "nowhere", t.library / "Logs/xy.acme.notes.link");
    fs::create_symlink(t.dir / "nowhere", t.library / "Application Scripts/.xy.acme.notes");

    using P = std::pair<std::string, Match>;
    // The sequence is fixed but not alphabetical overall: Cookies comes after Saved Application
    // State. Within one folder entries are sorted by path. A file deeper down is reported through
    // its folder, so Caches/xy.acme.notes/blob appears as Caches/xy.acme.notes.
    EXPECT_EQ(t.found("Notes", "xy.acme.notes"),
              (std::vector<P>{{"Application Support/Notes", Match::name},
                              {"Caches/NOTES", Match::name},
                              {"Caches/xy.acme.notes", Match::bundleID},
                              {"Containers/XY.ACME.NOTES", Match::bundleID},
                              {"Group Containers/TEAM123456.xy.acme.notes", Match::bundleID},
                              {"Group Containers/group.xy.acme.notes", Match::bundleID},
                              {"LaunchAgents/xy.acme.notes.plist", Match::bundleID},
                              {"Logs/xy.acme.notes", Match::bundleID},
                              {"Application Scripts/xy.acme.notes", Match::bundleID},
                              {"Preferences/ByHost/xy.acme.notes." + host + ".plist", Match::bundleID},
                              {"Preferences/xy.acme.notes.plist", Match::bundleID},
                              {"Saved Application State/xy.acme.notes.savedState", Match::bundleID},
                              {"Cookies/xy.acme.notes.binarycookies", Match::bundleID},
                              {"HTTPStorages/xy.acme.notes.binarycookies", Match::bundleID},
                              {"WebKit/xy.acme.notes", Match::bundleID}}));
    // A dangling link named after the identifier is still a find.
    fs::create_symlink(t.dir / "nowhere", t.library / "Caches/zz.dangling");
    // The name "zz" is too short for a name search, so this find can only come from the
    // identifier.
    EXPECT_EQ(t.found("zz", "zz.dangling"), (std::vector<P>{{"Caches/zz.dangling", Match::bundleID}}));
    // Names shorter than three characters search no name folder.
    t.file("Caches/No/x");
    EXPECT_TRUE(t.found("No", std::nullopt).empty());
    // The two are Application Support/Notes and Caches/NOTES; without an identifier nothing else
    // is looked for.
    EXPECT_EQ(t.found("NOTES", std::nullopt).size(), 2u);
}

TEST(LeftoverService, AppleFilesAreNeverListed) {
    Library t;
    // This name and the next both end in apple.notes, the identifier searched for below, so they
    // look like group containers with a prefix in front. They must be dropped because they are
    // Apple's.
    t.file("Group Containers/group.com.apple.notes/x");
    t.file("Group Containers/com.apple.notes/x");
    t.file("Caches/com.apple.Safari/x");
    t.file("Caches/Safari/x");
    // However the term matched: a suffix of Apple's identifiers, or a name equal to one.
    EXPECT_TRUE(t.found("notes", "apple.notes").empty());
    // Ignoring case, the name equals the folder Caches/com.apple.Safari, but a match by name does
    // not lift the exclusion either.
    EXPECT_TRUE(t.found("com.apple.safari", std::nullopt).empty());
    // Apple's prefix is recognised in any case. The refusal comes as an error text in a report
    // without items, not as an exception.
    for (const char* id : {"com.apple.Safari", "COM.APPLE.safari", "Com.Apple.x"}) {
        auto report = t.service.report("Safari", id, std::nullopt);
        EXPECT_EQ(report.error, "Apple's own apps and their files are left alone.") << id;
        EXPECT_TRUE(report.items.empty()) << id;
    }
    // With no identifier given, the request is not refused. Caches/Safari is listed, since its own
    // name has no Apple prefix, while Caches/com.apple.Safari stays out.
    auto named = t.service.report("Safari", std::nullopt, std::nullopt);
    ASSERT_EQ(named.items.size(), 1u);
    EXPECT_EQ(named.items[0].path, (t.library / "Caches/Safari").string());
}

TEST(LeftoverService, SizesCountEverythingBelow) {
    Library t;
    t.file("Caches/xy.app/a", 10000);
    // Placed in a hidden folder, so a size count that skipped dot entries would come out too
    // small.
    t.file("Caches/xy.app/.hidden/b", 20000);
    auto report = t.service.report("xy", "xy.app", std::nullopt);
    ASSERT_EQ(report.items.size(), 1u);
    EXPECT_EQ(report.items[0].sizeBytes, AllocatedBytes::ofEverything(t.library / "Caches/xy.app"));
    // The sizes are allocated space, not content length. With blocks of 4096 bytes, 10000 bytes
    // take 12288 and 20000 take 20480, together 32768. This bound also guards the line before it,
    // which compares against the helper and would pass if both were wrong alike.
    EXPECT_GT(report.items[0].sizeBytes, 30000);
    EXPECT_EQ(report.totalBytes(), report.items[0].sizeBytes);
    // The time comes from the fixture's clock, not from the system.
    EXPECT_EQ(report.generatedAt, t.now);
    EXPECT_FALSE(report.appInstalled);
}

TEST(LeftoverService, PlansUniqueTrashMovesOfWhatWasFound) {
    Library t;
    t.file("Preferences/xy.acme.notes.plist");
    // Shares its file name with the preference file, so both would land on the same path in the
    // Trash unless the plan keeps them apart.
    t.file("LaunchAgents/xy.acme.notes.plist");
    t.file("Caches/Notes/x");
    auto report = t.service.report("Notes", "xy.acme.notes", std::nullopt);
    ASSERT_EQ(report.items.size(), 3u);

    // The false leaves out finds that match by name alone, and the empty third argument means that
    // no selection was made, so all items are considered.
    auto plan = LeftoverService::plan(report, false, std::nullopt, t.library, t.home, t.now);
    ASSERT_EQ(plan.commands.size(), 2u);
    ASSERT_EQ(plan.skipped.size(), 1u);
    EXPECT_EQ(plan.skipped[0].packageId, (t.library / "Caches/Notes").string());
    EXPECT_EQ(plan.skipped[0].reason, "only matches by name – pass --include-name-matches");
    // The launch agent comes first because the plan follows the order of the report, where
    // LaunchAgents precedes Preferences.
    const auto& first = plan.commands[0];
    EXPECT_EQ(first.executable, fs::path(TrashDestination::mover));
    EXPECT_EQ(first.manager, ManagerKind::app);
    // The id is built from the bundle identifier, so both moves belong to one package as far as
    // the plan is concerned.
    EXPECT_EQ(first.packageIDs, (std::vector<std::string>{"leftovers:xy.acme.notes"}));
    EXPECT_EQ(first.arguments,
              (std::vector<std::string>{"-n", (t.library / "LaunchAgents/xy.acme.notes.plist").string(),
                                        (t.home / ".Trash/xy.acme.notes.plist").string()}));
    EXPECT_EQ(first.title, "Move " + (t.library / "LaunchAgents/xy.acme.notes.plist").string() + " to the Trash");
    // The second file of the same name gets a Trash name of its own.
    EXPECT_NE(plan.commands[1].arguments[2], first.arguments[2]);

    EXPECT_EQ(LeftoverService::plan(report, true, std::nullopt, t.library, t.home, t.now).commands.size(), 3u);
    // Selecting the folder does not override the name rule: it is skipped, not moved. The two
    // files that were not selected appear neither as commands nor as skipped.
    auto onlyName = LeftoverService::plan(report, false, std::set<std::string>{(t.library / "Caches/Notes").string()},
                                          t.library, t.home, t.now);
    EXPECT_TRUE(onlyName.commands.empty());
    EXPECT_EQ(onlyName.skipped.size(), 1u);
    // An empty selection is not the same as none: it chooses nothing, so there is nothing to move
    // and nothing to explain.
    auto none = LeftoverService::plan(report, true, std::set<std::string>{}, t.library, t.home, t.now);
    EXPECT_TRUE(none.commands.empty());
    EXPECT_TRUE(none.skipped.empty());

    // A home folder written with a doubled slash is still the same Library folder.
    fs::path doubled = t.home.string() + "//Library";
    // Report and plan both get the doubled spelling, so the check that an item lies in the Library
    // folder must compare cleaned paths.
    auto again = LeftoverService(doubled).report("Notes", "xy.acme.notes", std::nullopt);
    EXPECT_EQ(LeftoverService::plan(again, false, std::nullopt, doubled, t.home, t.now).commands.size(), 2u);

    // An item that does not lie in the Library folder is never moved, whatever the report says.
    LeftoverReport forged = report;
    // The second path begins with the Library folder as text, but its two steps upward lead to
    // "secret" in the home folder. A plain prefix comparison would let it through.
    forged.items = {{(t.dir / "elsewhere").string(), Category::caches, Match::bundleID, 1},
                    {(t.library / "Caches/../../secret").string(), Category::caches, Match::bundleID, 1}};
    // Name matches are allowed and nothing is deselected, so only the location can be the reason
    // for refusing these items.
    auto refused = LeftoverService::plan(forged, true, std::nullopt, t.library, t.home, t.now);
    EXPECT_TRUE(refused.commands.empty());
    EXPECT_EQ(refused.skipped.size(), 2u);
}
