/*
 * Checks how answers of package tools are turned into values: JSON fields found by converted
 * names, failures that carry the command, short excerpts for messages and version numbers picked
 * out of text. The adapter tests run fake programs through a real runner and pin what a bare
 * adapter inherits. The last test builds a small folder tree to see which files count as
 * executables and where an install date comes from.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "TestSupport.hpp"
#include "core/adapters/managers/homebrew/HomebrewFormulaAdapter.hpp"
#include "core/registries/ParseSupport.hpp"
#include "core/adapters/UsageHints.hpp"
#include "core/process/ProcessError.hpp"
#include "core/process/ProcessRunner.hpp"
#include "models/L10n.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;

TEST(ParseSupport, ConvertsSnakeCaseMemberNames) {
    // Underscores at either end stay, while those between words vanish even when doubled.
    // Upper-case words are lowered first, so FULL_NAME becomes fullName, but a name without
    // underscores keeps its capitals.
    const std::pair<const char*, const char*> cases[] = {
        {"full_token", "fullToken"},
        {"installed_time", "installedTime"},
        {"tag_name", "tagName"},
        {"browser_download_url", "browserDownloadUrl"},
        {"name", "name"},
        {"_private_key_", "_privateKey_"},
        {"FULL_NAME", "fullName"},
        {"alreadyCamel", "alreadyCamel"},
        {"__", "__"},
        {"a__b", "aB"},
    };
    for (const auto& [snake, camel] : cases) EXPECT_EQ(ParseSupport::convertFromSnakeCase(snake), camel) << snake;
}

TEST(ParseSupport, FieldsMatchConvertedNamesButMapKeysStay) {
    json document =
        BrindlewickJSON::parse(R"({"installed_time": 5, "FULL_TOKEN": "x", "map": {"my_pkg": 1}, "gone": null})");
    EXPECT_EQ(ParseSupport::required<int>(document, "installedTime"), 5);
    EXPECT_EQ(ParseSupport::optional<std::string>(document, "fullToken"), "x");
    EXPECT_EQ(ParseSupport::optional<std::string>(document, "gone"), std::nullopt);
    // Names are converted for the lookup only. The nested key stays my_pkg because keys of a map
    // are data, such as package names.
    EXPECT_EQ(ParseSupport::required<json>(document, "map").begin().key(), "my_pkg");
    // The value is the number 5; asking for a string throws instead of converting it.
    EXPECT_THROW(ParseSupport::required<std::string>(document, "installedTime"), DecodingError);
}

// A required list is the document's own array, found by its converted name; a list that is missing, null or of
// another type fails the document with the field named.
TEST(ParseSupport, RequiredListsAreTheDocumentsOwn) {
    json document =
        BrindlewickJSON::parse(R"({"download_assets": [1, 2], "none": null, "one": {"a": 1}, "text": "x"})");
    const json& assets = ParseSupport::requiredList(document, "downloadAssets");
    // Comparing addresses proves that no copy was made, so the returned reference is good only as
    // long as the document lives.
    EXPECT_EQ(&assets, &document["download_assets"]);
    EXPECT_EQ(assets.size(), 2u);
    const std::pair<const char*, const char*> failures[] = {
        {"absent", "The data could not be read: missing key “absent”"},
        {"none", "The data could not be read: missing key “none”"},
        {"one", "The data could not be read: wrong type for key “one”"},
        {"text", "The data could not be read: wrong type for key “text”"},
    };
    for (const auto& [key, message] : failures) {
        try {
            ParseSupport::requiredList(document, key);
            ADD_FAILURE() << key;
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.english(), message);
        }
    }
}

TEST(ParseSupport, DecodeFailuresNameTheCommand) {
    try {
        // The array is cut off, so parsing fails before the callback has anything to read. The
        // caller must get a ProcessError with the command; another exception type would escape
        // this catch and fail the test.
        ParseSupport::decode("[1,", "pipx list --json", [](const json& j) { return j.size(); });
        ADD_FAILURE();
    } catch (const ProcessError& error) {
        EXPECT_EQ(error.kind(), ProcessError::Kind::invalidOutput);
        EXPECT_EQ(error.command(), "pipx list --json");
    }
}

// A line of an answer in a message: its first line only, without terminal controls and invisible marks, cut
// to 200 bytes at a character boundary.
TEST(ParseSupport, UnreadableLinesAreShownShortAndClean) {
    // The ä takes two bytes, so this text reaches 201 bytes before "rest". A cut at 200 would
    // split the letter, and the excerpt therefore ends after the 199th byte; the ellipsis is not
    // counted in the limit.
    const std::string wide = std::string(199, 'a') + "ä" + "rest";
    const std::pair<std::string, std::string> cases[] = {
        {"<html>502</html>", "<html>502</html>"},
        {"  first\r\nsecond\n", "first"},
        {"\x1B[31mred\x1B[0m\u200B mark\a", "red mark"},
        {std::string(250, 'x'), std::string(200, 'x') + "…"},
        {wide, std::string(199, 'a') + "…"},
        {"\xff broken", "\xEF\xBF\xBD broken"},
    };
    for (const auto& [line, shown] : cases) EXPECT_EQ(ParseSupport::excerpt(line), shown) << line;
    try {
        // The clear-screen sequence and the second line must both be gone from the message, in
        // English and in German.
        ParseSupport::throwUnreadableLine("gem outdated", "<html>\x1B[2J502</html>\nmore");
        ADD_FAILURE() << "no error";
    } catch (const ProcessError& error) {
        EXPECT_EQ(error.kind(), ProcessError::Kind::invalidOutput);
        EXPECT_EQ(error.command(), "gem outdated");
        EXPECT_EQ(error.english(), "Unexpected output from `gem outdated`: unreadable line “<html>502</html>”");
        EXPECT_EQ(error.german(), "Unerwartete Ausgabe von `gem outdated`: unlesbare Zeile „<html>502</html>“");
    }
}

TEST(PackageManagerAdapter, ExtractsTheVersionOfTheFirstLine) {
    // A number needs a dot to count: "version 7" gives nothing, and the 7.1 below it is not
    // consulted. Blank lines at the start are skipped, and U+2028 and U+2029 separate lines too,
    // so the last case yields 2.0 and not 3.0.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"Homebrew 4.4.12\nHomebrew/homebrew-core", "4.4.12"},
        {"pip 24.3.1 from /usr/lib/python3/site-packages (python 3.12)", "24.3.1"},
        {"go version go1.23.4 darwin/arm64", "1.23.4"},
        {"1.2.3-beta.1+build", "1.2.3-beta.1+build"},
        {"version 7\n7.1", std::nullopt},
        {"", std::nullopt},
        {"\n\r\n", std::nullopt},
        {"a", std::nullopt},
        {"\n\n  ruby 3.3.6 (2024-11-05)", "3.3.6"},
        {"\u2028tool 2.0\u2029x 3.0", "2.0"},
    };
    for (const auto& [text, version] : cases) EXPECT_EQ(PackageManagerAdapter::extractVersion(text), version) << text;
}

TEST(PackageManagerAdapter, DetectsTheVersionOnlyFromASuccessfulProbe) {
    TempDir dir;
    FakeProgram tool(dir / "bin", "tool");
    FakeProgram broken(dir / "bin", "broken");
    tool.on("--version", {"", "tool 1.2.3\n"});
    // This answer also contains a version number, but it belongs to the failing probe, so
    // detection has to return nothing.
    broken.on("--version", {"broken 1.2.3\n", "", 1});
    ProcessRunner runner(std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"}}, ProcessRunner::Duration(30));
    HomebrewFormulaAdapter adapter;
    ManagerContext context;
    // The context holds only a pointer, so the runner has to outlive it.
    context.runner = &runner;
    context.executable = tool.path();
    EXPECT_EQ(adapter.detectVersion(context), "1.2.3");
    context.executable = broken.path();
    EXPECT_EQ(adapter.detectVersion(context), std::nullopt);
}

TEST(PackageManagerAdapter, Defaults) {
    // The reason text asserted below is the English one, so the language is fixed here. The
    // override is global and is taken back at the end; otherwise later tests would inherit it.
    L10n::setOverride(AppLanguage::en);
    // Overrides just a few members and leaves the rest to the base class, so the checks below see
    // the inherited behaviour.
    struct Plain : PackageManagerAdapter {
        Plain() : PackageManagerAdapter(ManagerKind::cpan, "cpanm") {}
        std::vector<ManagedPackage> scan(const ManagerContext&) const override { return {}; }
        std::vector<CommandArguments> updateArguments(const std::vector<ManagedPackage>&) const override { return {}; }
        CommandArguments uninstallArguments(const ManagedPackage&, bool) const override { return {}; }
    } plain;
    auto package = [](bool privileged) {
        return ManagedPackage(ManagerKind::cpan, "x", std::nullopt, "1", std::nullopt, false, {}, {}, std::nullopt,
                              std::nullopt, std::nullopt, std::nullopt, privileged, {});
    };
    EXPECT_EQ(plain.missingExecutableReason("Anything::Here"), "CPAN (cpanm) is not installed");
    EXPECT_EQ(plain.installPrivilege({}), PrivilegeRequirement::none);
    // One privileged package is enough to raise the whole batch to root, while an empty batch
    // needs no privilege.
    EXPECT_EQ(plain.installPrivilege({package(false), package(true)}), PrivilegeRequirement::root);
    EXPECT_EQ(plain.uninstallPrivilege(package(true)), PrivilegeRequirement::root);
    EXPECT_EQ(plain.packageExecutable("x", "/bin/cpanm"), std::filesystem::path("/bin/cpanm"));
    EXPECT_TRUE(plain.cleanupArguments(false).empty());
    EXPECT_FALSE(plain.indexRefresh() || plain.toolUpdate("/x") || plain.reinstallArguments(package(false)));
    EXPECT_FALSE(plain.supportsSearch() || plain.supportsExactVersion() || plain.supportsVersionList());
    EXPECT_TRUE(plain.supportsOutdatedCheck());
    EXPECT_EQ(plain.versionArguments(), std::vector<std::string>{"--version"});
    EXPECT_EQ(rawValue(PrivilegeRequirement::toolManaged), "toolManaged");
    L10n::setOverride(std::nullopt);
}

TEST(UsageHints, InstallDateAndExecutables) {
    TempDir dir;
    dir.write("marker", "");
    // b is written before a, yet the expected list starts with a: the result must not depend on
    // the order of creation.
    dir.write("bin/b", "");
    dir.write("bin/a", "");
    dir.write("bin/c", "");
    ::chmod((dir / "bin/a").c_str(), 0755);
    ::chmod((dir / "bin/b").c_str(), 0755);
    ::chmod((dir / "bin/c").c_str(), 0644);
    // A folder's execute bits let it be entered, not run; a link counts as what it leads to.
    fs::create_directory(dir / "bin/share");
    ::chmod((dir / "bin/share").c_str(), 0755);
    fs::create_symlink(dir / "bin/a", dir / "bin/d");
    // The target does not exist, so e is left out, whereas d leads to an executable and is listed
    // under its own path, not that of a.
    fs::create_symlink(dir / "bin/gone", dir / "bin/e");
    EXPECT_EQ(UsageHints::executablesIn(dir / "bin"),
              (std::vector<fs::path>{dir / "bin/a", dir / "bin/b", dir / "bin/d"}));
    EXPECT_TRUE(UsageHints::executablesIn(dir / "missing").empty());

    UsageHints hints;
    hints.sizePaths = {dir / "bin"};
    hints.installMarker = dir / "missing-marker";
    // Paths and a marker can date an installation but say nothing about use; adding a command
    // further down turns the answer to true.
    EXPECT_FALSE(hints.canJudgeUsage());
    auto created = UsageHints::creationDate(dir / "bin");
    EXPECT_EQ(hints.installDate(), created); // a missing marker passes on to the size paths
    hints.commands = {"tool"};
    EXPECT_TRUE(hints.canJudgeUsage());
    EXPECT_FALSE(UsageHints{}.installDate().has_value());
}
