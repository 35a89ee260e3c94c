// `compare` through the built binary: two files, a file with this Mac (a fake Homebrew stands in for the
// Mac's packages), and a folder of packfiles and Brewfiles.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <algorithm>

#include "TestSupport.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/util/Text.hpp"

using namespace brindlewick::testing;
using json = nlohmann::json;
using Args = std::vector<std::string>;

namespace {

// nlohmann reads a brace list as an object when each element is a pair that starts with a string,
// which is how these pairs become keys. The identifier doubles as the name, and leaving out the
// version gives JSON null.
json entry(const std::string& manager, const std::string& identifier, json version = nullptr) {
    return {{"manager", manager},
            {"identifier", identifier},
            {"name", identifier},
            {"version", version},
            {"spec", nullptr}};
}

// The packages as a vector: a one-element brace list would make Clang copy the element instead of an array.
std::string comparedPackfile(std::vector<json> packages, const std::string& hostname = "office") {
    // Everything but the packages and the host name is fixed, so two files differ only in what a
    // test passes in. The pins are spelled json::array() because empty braces would not give an
    // array.
    return json{{"format", "brindlewick-packfile"},
                {"schemaVersion", 2},
                {"exportedAt", "2026-12-01T10:00:00Z"},
                {"tool", {{"name", "brindlewick"}, {"version", "0.65.2"}}},
                {"host", {{"hostname", hostname}, {"osVersion", "15.1.0"}, {"architecture", "arm64"}}},
                {"packages", std::move(packages)},
                {"pins", json::array()}}
        .dump(2);
}

// This Mac: wget 1.25.0 and jq 1.7 installed on request, curl only as a dependency; the cask zoom 6.0.
const char* formulae = R"({"formulae":[
    {"name":"wget","full_name":"wget","versions":{"stable":"1.25.0"},
     "installed":[{"version":"1.25.0","installed_on_request":true}]},
    {"name":"jq","full_name":"jq","versions":{"stable":"1.7"},
     "installed":[{"version":"1.7","installed_on_request":true}]},
    {"name":"curl","full_name":"curl","versions":{"stable":"8.0"},
     "installed":[{"version":"8.0","installed_as_dependency":true}]}]})";
// The display name "Zoom" differs from the token "zoom" on purpose: the expected texts print
// cask:zoom, so the token is what identifies a cask.
const char* casks = R"({"casks":[{"token":"zoom","name":["Zoom"],"installed":"6.0","version":"6.0"}]})";

// GoogleTest builds a new fixture for each test, so files and recorded brew calls never carry over
// from one test to the next. The folder is declared first because the environment and the fake are
// both made from it; members are built in that order and destroyed in reverse.
struct CompareTest : ::testing::Test {
    TempDir dir;
    std::map<std::string, std::string> environment = isolatedEnvironment(dir);
    FakeProgram brew{dir / "bin", "brew"};

    // Answers are keyed by the argument text, so a change in how the tool calls brew has to be
    // repeated here. Together they describe one Mac with three packages that count: wget, jq and
    // zoom.
    CompareTest() {
        brew.on("--version", {"Homebrew 4.4.12\n"});
        brew.on("info --json=v2 --installed --formula", {formulae});
        brew.on("info --json=v2 --installed --cask", {casks});
    }
    // Runs `compare` with the given arguments and language. Without a "-m" among them the
    // comparison is limited to brew and cask; a test that passes its own "-m" replaces that
    // default entirely, so it must name each manager it needs. Only the exact word "-m" is looked
    // for.
    RunResult compare(Args arguments, const std::string& language = "en") {
        // A copy, so that the language of one call does not leak into the next.
        auto env = environment;
        env["BRINDLEWICK_LANG"] = language;
        // The machine's own pip and the like must not take part: this Mac is the fake Homebrew only.
        if (std::find(arguments.begin(), arguments.end(), "-m") == arguments.end())
            arguments.insert(arguments.end(), {"-m", "brew", "-m", "cask"});
        arguments.insert(arguments.begin(), "compare");
        return runBinary(arguments, env);
    }
    // Only builds the full path of a name in the test's folder; it does not create the file. It
    // serves both as argument and as expected JSON label.
    std::string path(const std::string& name) const { return (dir / name).string(); }
};

} // namespace

// Of the five packages, wget and jq agree, ack is only on the left, zoom only on the right, and
// typescript differs in version. That gives the counts 1, 1, 1 and 2.
TEST_F(CompareTest, TwoFilesAreComparedWithoutScanning) {
    // Lies in the home folder so that "~/Office.json" finds it; the second file is passed by its
    // full path.
    dir.write("home/Office.json", comparedPackfile({entry("brew", "wget", "1.24.5"), entry("brew", "ack", "3.0"),
                                                    entry("npm", "typescript", "5.4.5"), entry("brew", "jq", "1.7")}));
    // The full name homebrew/core/jq has to match the plain jq of the other file. If it did not,
    // jq would show up on both sides and "Same on both" would drop from 2 to 1.
    dir.write("Laptop.json", comparedPackfile({entry("brew", "wget", "1.24.5"), entry("npm", "typescript", "5.6.2"),
                                               entry("cask", "zoom", "6.0"), entry("brew", "homebrew/core/jq", "1.7")},
                                              "laptop"));
    struct Case {
        std::string language;
        std::string out;
    };
    // Headings show bare file names and versions read left ↔ right. Only the wording changes with
    // the language, not the order or the packages.
    const Case cases[] = {
        {"en", "Office.json ↔ Laptop.json\n"
               "  Only on Office.json (1)\n    brew:ack 3.0\n"
               "  Only on Laptop.json (1)\n    cask:zoom 6.0\n"
               "  Different version (1)\n    npm:typescript  5.4.5 ↔ 5.6.2\n"
               "  Same on both: 2\n"},
        {"de", "Office.json ↔ Laptop.json\n"
               "  Nur auf Office.json (1)\n    brew:ack 3.0\n"
               "  Nur auf Laptop.json (1)\n    cask:zoom 6.0\n"
               "  Andere Version (1)\n    npm:typescript  5.4.5 ↔ 5.6.2\n"
               "  Gleich auf beiden: 2\n"},
    };
    // npm is named in these calls because the default of brew and cask would leave typescript out.
    for (const auto& c : cases) {
        // A leading "~" is the home folder.
        RunResult result =
            compare({"~/Office.json", path("Laptop.json"), "-m", "brew", "-m", "cask", "-m", "npm"}, c.language);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, c.out) << c.language;
    }
    RunResult result =
        compare({"~/Office.json", path("Laptop.json"), "--json", "-m", "brew", "-m", "cask", "-m", "npm"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    json document = brindlewick::BrindlewickJSON::parse(result.out);
    ASSERT_TRUE(document.is_object());
    // JSON labels carry the full path, with "~" already resolved, where the text output shows just
    // the file name.
    EXPECT_EQ(document["left"]["label"], path("home/Office.json"));
    EXPECT_EQ(document["right"]["label"], path("Laptop.json"));
    EXPECT_EQ(document["right"]["hostname"], "laptop");
    EXPECT_EQ(document["sameCount"], 2);
    // Checked last, so it covers all three runs above: two files are compared without asking brew
    // anything, not even its version.
    EXPECT_TRUE(brew.calls().empty());
}

// The file has wget 1.24.5, jq and ack; the Mac has wget 1.25.0, jq and zoom. So ack and zoom are
// one-sided, wget differs and jq is the one match. The dependency curl must not appear at all.
TEST_F(CompareTest, OneFileIsComparedWithThisMac) {
    dir.write("Office.json", comparedPackfile({entry("brew", "wget", "1.24.5"), entry("brew", "jq", "1.7"),
                                               entry("brew", "ack", "3.0")}));
    // The tap line is no package, so this Brewfile counts three: wget, jq and zoom.
    dir.write("Brewfile", "tap \"homebrew/cask\"\nbrew \"wget\"\nbrew \"jq\"\ncask \"zoom\"\n");
    struct Case {
        Args arguments;
        std::string language;
        std::string out;
    };
    // Sections without entries are left out. The last line depends on the result: any difference
    // ends in "Same on both", even with 0, while no difference gives the single ✓ line, even when
    // nothing was compared.
    const Case cases[] = {
        {{path("Office.json")},
         "en",
         "Office.json ↔ this Mac\n  Only on Office.json (1)\n    brew:ack 3.0\n"
         "  Only on this Mac (1)\n    cask:zoom 6.0\n"
         "  Different version (1)\n    brew:wget  1.24.5 ↔ 1.25.0\n  Same on both: 1\n"},
        {{path("Office.json")},
         "de",
         "Office.json ↔ dieser Mac\n  Nur auf Office.json (1)\n    brew:ack 3.0\n"
         "  Nur auf diesem Mac (1)\n    cask:zoom 6.0\n"
         "  Andere Version (1)\n    brew:wget  1.24.5 ↔ 1.25.0\n  Gleich auf beiden: 1\n"},
        // A Brewfile records no versions: a missing version counts as the same.
        {{path("Brewfile")}, "en", "Brewfile ↔ this Mac\n  ✓ Same packages (3).\n"},
        {{path("Brewfile")}, "de", "Brewfile ↔ dieser Mac\n  ✓ Gleiche Pakete (3).\n"},
        // -m limits both sides; a manager neither side has leaves nothing to compare.
        {{path("Office.json"), "-m", "cask"},
         "en",
         "Office.json ↔ this Mac\n  Only on this Mac (1)\n    cask:zoom 6.0\n  Same on both: 0\n"},
        {{path("Office.json"), "-m", "mas"}, "en", "Office.json ↔ this Mac\n  ✓ Same packages (0).\n"},
    };
    for (const auto& c : cases) {
        RunResult result = compare(c.arguments, c.language);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, c.out) << c.arguments.front() << " " << c.language;
    }
    // The element type is std::string rather than auto, so that the comparison with "en" below
    // compares text and not pointers.
    for (const std::string language : {"en", "de"}) {
        RunResult result = compare({path("Office.json"), "--json", "--compact"}, language);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        json document = brindlewick::BrindlewickJSON::parse(result.out);
        EXPECT_EQ(document["left"]["label"], path("Office.json"));
        // The Mac's label is translated even in JSON, so a program reading it cannot rely on one
        // fixed text.
        EXPECT_EQ(document["right"]["label"], language == "en" ? "this Mac" : "dieser Mac");
        EXPECT_EQ(document["right"]["packageCount"], 3);
    }
}

// A formula whose name a packfile cannot carry (an emoji, CJK letters) is named by export and by compare, the
// same way, and compare never lists it on one side only: not from a file written today, nor from an older
// file that holds it.
TEST_F(CompareTest, ExportAndCompareReadANameTheSameWay) {
    // Describes a different Mac from the fixture's: no casks, and only wget beside the formula
    // with the unusual name. All three answers are therefore given again.
    brew = FakeProgram(dir / "bin", "brew");
    brew.on("--version", {"Homebrew 4.4.12\n"});
    brew.on("info --json=v2 --installed --cask", {R"({"casks":[]})"});
    brew.on("info --json=v2 --installed --formula",
            {R"({"formulae":[{"name":"wget","full_name":"wget","versions":{"stable":"1.25.0"},
                 "installed":[{"version":"1.25.0","installed_on_request":true}]},
                {"name":"工具","full_name":"工具","versions":{"stable":"1.0"},
                 "installed":[{"version":"1.0","installed_on_request":true}]}]})"});
    // export and import bypass compare(), which would put "compare" in front, so the language is
    // set by hand.
    auto env = environment;
    env["BRINDLEWICK_LANG"] = "en";
    auto exported = runBinary({"export", "-m", "brew", "-o", path("Here.json")}, env);
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    // A name left out is a notice on stderr, not a failure: the exit code is still 0. The text is
    // matched only up to the dash, which leaves the reason free to change.
    EXPECT_TRUE(brindlewick::text::contains(exported.err, "Not exported: brew:工具 – ")) << exported.err;
    // Written by the test itself, because export would leave the name out. Here.json thus lacks it
    // and Older.json holds it, yet both must report one shared package, wget.
    dir.write("Older.json", comparedPackfile({entry("brew", "wget", "1.25.0"), entry("brew", "工具", "1.0")}));
    for (const char* file : {"Here.json", "Older.json"}) {
        RunResult result = compare({path(file), "-m", "brew"});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, std::string(file) + " ↔ this Mac\n  ✓ Same packages (1).\n") << file;
        EXPECT_TRUE(brindlewick::text::contains(result.err, "Not compared: brew:工具 – ")) << result.err;
        // Named once, though both sides hold it.
        EXPECT_EQ(result.err.find("Not compared"), result.err.rfind("Not compared")) << result.err;
    }
    auto imported = runBinary({"import", path("Older.json"), "--dry-run"}, env);
    EXPECT_TRUE(brindlewick::text::contains(imported.err, "Not imported: brew:工具 – ")) << imported.err;
}

TEST_F(CompareTest, AFolderComparesEachPackageListWithThisMac) {
    // A folder of its own, since the fixture's also holds the home folder and the fake brew.
    TempDir shared;
    shared.write("Laptop.json", comparedPackfile({entry("brew", "wget", "1.25.0"), entry("brew", "jq", "1.7"),
                                                  entry("cask", "zoom", "6.0")}));
    shared.write("Mac10.JSON", comparedPackfile({entry("brew", "ack", "3.0")}));
    shared.write("mac2.json", comparedPackfile({entry("brew", "jq", "1.7")}));
    shared.write("Brewfile", "brew \"wget\"\n");
    shared.write("notes.txt", "not compared\n");
    shared.write(".hidden.json", "not compared\n");
    // Valid JSON without being a packfile, so it is refused for its content and not for its
    // syntax.
    shared.write("Lock.json", R"({"entries":{}})");
    // A FIFO would never end a read; a file this large is no package list.
    ASSERT_EQ(::mkfifo((shared / "Pipe.json").c_str(), 0600), 0);
    // 10 * 1024 * 1024 + 1 is 10,485,761 bytes, a single byte above the limit.
    shared.write("Huge.json", std::string(10 * 1024 * 1024 + 1, ' '));

    RunResult result = compare({shared.path().string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "Brewfile ↔ this Mac\n  Only on this Mac (2)\n    brew:jq 1.7\n    cask:zoom 6.0\n"
                          "  Same on both: 1\n\n"
                          "Laptop.json ↔ this Mac\n  ✓ Same packages (3).\n\n"
                          "mac2.json ↔ this Mac\n  Only on this Mac (2)\n    brew:wget 1.25.0\n    cask:zoom 6.0\n"
                          "  Same on both: 1\n\n"
                          "Mac10.JSON ↔ this Mac\n  Only on Mac10.JSON (1)\n    brew:ack 3.0\n"
                          "  Only on this Mac (3)\n    brew:jq 1.7\n    brew:wget 1.25.0\n    cask:zoom 6.0\n"
                          "  Same on both: 0\n")
        << result.err;
    // Files that cannot be compared are named on stderr with their reason, so stdout holds nothing
    // but comparisons and the exit code stays 0.
    EXPECT_NE(result.err.find("Huge.json: larger than 10 MB, skipped.\n"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Lock.json: This is not a Brindlewick packfile.\n"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Pipe.json: not a regular file, skipped.\n"), std::string::npos) << result.err;

    result = compare({shared.path().string(), "--json"}, "de");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    json document = brindlewick::BrindlewickJSON::parse(result.out);
    // A folder gives an array with one comparison per list, in the order of the text output; a
    // single file gives a bare object.
    ASSERT_TRUE(document.is_array());
    std::vector<std::string> labels;
    for (const auto& comparison : document) labels.push_back(comparison["left"]["label"]);
    EXPECT_EQ(labels, (std::vector<std::string>{(shared / "Brewfile").string(), (shared / "Laptop.json").string(),
                                                (shared / "mac2.json").string(), (shared / "Mac10.JSON").string()}));
    EXPECT_NE(result.err.find("Pipe.json: keine normale Datei, übersprungen.\n"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Huge.json: größer als 10 MB, übersprungen.\n"), std::string::npos) << result.err;

    // Nothing readable: an empty array, an empty line.
    TempDir broken;
    // The folder does have a candidate, only not a readable one. That still ends with exit code 0,
    // unlike a folder without any candidate, which is an error in the next test.
    broken.write("Lock.json", R"({"entries":{}})");
    result = compare({broken.path().string(), "--json", "--compact"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "[]\n");
    result = compare({broken.path().string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "\n");
}

// Each refusal exits with 1, explains itself on stderr and leaves stdout empty, so a script never
// gets half a result.
TEST_F(CompareTest, RefusesWhatItCannotCompare) {
    TempDir empty;
    empty.write("notes.txt", "x\n");
    // A valid packfile, so only its hidden name can be why the folder counts as having none.
    empty.write(".hidden.json", comparedPackfile(json::array()));
    // Valid but without packages, so a refusal in the cases below must come from the other
    // argument.
    dir.write("Office.json", comparedPackfile(json::array()));
    dir.write("Lock.json", R"({"entries":{}})");
    struct Case {
        Args arguments;
        std::string language;
        std::string message;
        bool scans;
    };
    const Case cases[] = {
        {{empty.path().string(), path("Office.json")},
         "en",
         "Compare a folder only with this Mac (no second file).",
         false},
        {{empty.path().string(), path("Office.json")},
         "de",
         "Einen Ordner nur mit diesem Mac vergleichen (keine zweite Datei).",
         false},
        {{empty.path().string()}, "en", "No packfiles in " + empty.path().string() + ".", false},
        {{empty.path().string()}, "de", "Keine Packdateien in " + empty.path().string() + ".", false},
        {{path("Lock.json"), path("Office.json")}, "en", "This is not a Brindlewick packfile.", false},
        {{path("Office.json"), path("Lock.json")}, "en", "This is not a Brindlewick packfile.", false},
        // With this Mac the scan comes first, then the file is read.
        {{path("Lock.json")}, "en", "This is not a Brindlewick packfile.", true},
    };
    for (const auto& c : cases) {
        // The fake's call log grows over the whole test, so each case compares the count before
        // and after its own run.
        std::size_t callsBefore = brew.calls().size();
        RunResult result = compare(c.arguments, c.language);
        EXPECT_EQ(result.exitCode, 1) << c.message;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(brew.calls().size() > callsBefore, c.scans) << c.message;
    }
    // 64 is the exit code for wrong usage, as opposed to 1 for input that cannot be compared: here
    // one file too many, then an unknown manager. None of these files exists.
    EXPECT_EQ(compare({"a.json", "b.json", "c.json"}).exitCode, 64);
    EXPECT_EQ(compare({"a.json", "-m", "nosuch"}).exitCode, 64);
}
