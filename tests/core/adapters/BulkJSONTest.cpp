// The fast reader of the managers' big documents must give exactly what the general reader gives, and leave
// every document it does not read plainly (other spellings, repeated members, errors, invalid bytes) to the
// general reader, on the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "TestSupport.hpp"
#include "core/adapters/BulkJSON.hpp"
#include "core/adapters/managers/homebrew/HomebrewCaskAdapter.hpp"
#include "core/adapters/managers/homebrew/HomebrewFormulaAdapter.hpp"
#include "core/adapters/managers/NpmAdapter.hpp"
#include "core/adapters/managers/PipAdapter.hpp"
#include "core/process/ProcessError.hpp"
#include "core/process/ProcessRunner.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;

namespace {

// The same document with a member the general reader ignores but the fast reader cannot place (the letters
// of a wanted member in another case), inserted after the first "{": the general reader reads it.
std::string forGeneral(const std::string& document, const std::string& member) {
    // Works on a copy, as the caller also parses the unchanged document.
    std::string copy = document;
    // The member lands in the first object, wherever that is: {"a":1} with B becomes
    // {"B":0,"a":1}, and in a document that starts with an array it goes into the first element.
    // The trailing comma means that this object must already hold a member, or the result would be
    // malformed.
    copy.insert(copy.find('{') + 1, "\"" + member + "\":0,");
    return copy;
}

// A formula in Homebrew's full shape: members nobody reads, nested objects and arrays between the read ones.
const std::string fullFormula =
    R"({"name":"node","full_name":"homebrew/core/node","tap":"homebrew/core","oldnames":[],"aliases":["node@22"],
        "desc":"Platform \"built\" on V8 \u00e9 \ud83d\ude00","license":"MIT","homepage":"https://nodejs.org/",
        "versions":{"stable":"22.1.0","head":"HEAD","bottle":true},"revision":1,"version_scheme":0,
        "bottle":{"stable":{"rebuild":0,"files":{"arm64_sonoma":{"cellar":":any","url":"https://x/y","sha256":"ab"}}}},
        "keg_only":false,"options":[],"build_dependencies":["pkgconf"],"dependencies":["icu4c","openssl@3"],
        "uses_from_macos":["zlib",{"curl":"build"}],"caveats":null,
        "installed":[{"version":"21.0.0","used_options":[],"time":1690000000,"runtime_dependencies":[
                        {"full_name":"icu4c","version":"74.2","declared_directly":true}],
                      "installed_as_dependency":false,"installed_on_request":true},
                     {"version":"22.1.0","time":1700000000.25,"installed_as_dependency":true,
                      "installed_on_request":null}],
        "linked_keg":"21.0.0","pinned":true,"outdated":true,"deprecated":false,"tap_git_head":"0123abcd"})";

// The list is pasted in as it stands, without a check, so a test can pass broken formula text and
// get a document that is broken at just that place.
std::string formulae(const std::string& list) { return R"({"formulae":[)" + list + R"(],"casks":[]})"; }

} // namespace

TEST(BulkJSON, FastAndGeneralReadersGiveTheSameRecords) {
    struct Case {
        std::string name;
        std::string document;
        std::function<std::vector<ManagedPackage>(const std::string&)> parse;
        // The name depends on the document's shape: for an object it is a top-level member in
        // another case, for pip's array it is a member of the first entry.
        std::string strayMember;
    };
    auto formulaParse = [](const std::string& text) { return HomebrewFormulaAdapter::parse(text); };
    auto caskParse = [](const std::string& text) { return HomebrewCaskAdapter::parse(text); };
    auto npmParse = [](const std::string& text) { return NpmAdapter::parse(text, std::nullopt, true); };
    auto pipParse = [](const std::string& text) {
        // The path predicate answers true for whatever it is asked, so both readings of a document
        // get the same answer.
        return PipAdapter::parse(text, std::nullopt, std::nullopt, [](const std::filesystem::path&) { return true; });
    };
    const Case cases[] = {
        {"full formula", formulae(fullFormula), formulaParse, "Formulae"},
        {"formula with nulls and no keg",
         formulae(R"({"name":"a","full_name":"a","tap":null,"desc":null,"versions":{"stable":null},"installed":[]},
                     {"name":"b","full_name":"b","versions":{},"revision":0,"installed":[{"version":"1"}]})"),
         formulaParse, "Formulae"},
        {"casks",
         R"({"formulae":[],"casks":[{"token":"zoom","full_token":"homebrew/cask/zoom","name":["Zoom","zoom.us"],
             "installed":"6.0","version":"6.1","installed_time":1700000000,"outdated":true,"auto_updates":true,
             "tap":"homebrew/cask","depends_on":{"macos":{">=":["12"]},"formula":["a","b"],"cask":[1]},
             "artifacts":[{"uninstall":[]},{"app":["zoom.us.app",{"target":"Other/Zoom Two.app/"},3]},
                          {"pkg":["zoom.pkg"]},"stray",[1]]},
            {"token":"notinstalled","installed":null}]})",
         caskParse, "Casks"},
        {"npm", R"({"name":"lib","dependencies":{"zod":{"version":"3.0.0"},"@scope/b":{"version":"1.0.0",
                   "resolved":"file:../b"},"a":{"version":"2.0.0","overridden":false},"noversion":{}}})",
         npmParse, "Dependencies"},
        {"pip", R"([{"name":"requests","version":"2.31.0","location":"/lib","installer":"pip"},
                   {"name":"Flask_X","version":"3.0","editable_project_location":"/src/flask","latest_version":null}])",
         pipParse, "Name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto fast = c.parse(c.document);
        auto general = c.parse(forGeneral(c.document, c.strayMember));
        // Two empty lists would be equal as well, so the comparison below means something only if
        // records were read at all.
        EXPECT_FALSE(fast.empty());
        EXPECT_EQ(fast, general);
    }
}

TEST(BulkJSON, OtherSpellingsAndRepeatedMembersReadAsTheGeneralReaderReadsThem) {
    // Camel case, an upper-case snake spelling, a repeated member (the last one counts) and a whole number
    // written as 2.0.
    auto packages = HomebrewFormulaAdapter::parse(formulae(
        R"({"name":"x","fullName":"camel/x","versions":{"stable":"1.0"},"revision":2.0,"installed":[{"version":"1.0"}]},
           {"name":"y","FULL_NAME":"upper/y","versions":{},"installed":[{"version":"1"}]},
           {"name":"z","full_name":"first/z","full_name":"last/z","versions":{},"installed":[{"version":"1"}]})"));
    ASSERT_EQ(packages.size(), 3u);
    EXPECT_EQ(packages[0].identifier(), "camel/x");
    // The revision 2.0 is taken as the whole number 2 and joined to the stable version with an
    // underscore, so 1.0 becomes 1.0_2.
    EXPECT_EQ(packages[0].latestVersion, "1.0_2");
    EXPECT_EQ(packages[1].identifier(), "upper/y");
    EXPECT_EQ(packages[2].identifier(), "last/z");

    auto npm = NpmAdapter::parse(R"({"dependencies":{"a":{"version":"1"},"a":{"version":"2"}}})", std::nullopt, true);
    // The repeated key gives one package rather than two, with the version of its later
    // occurrence.
    ASSERT_EQ(npm.size(), 1u);
    EXPECT_EQ(npm[0].installedVersion, "2");
}

TEST(BulkJSON, DocumentsThatDoNotDecodeFailAsBefore) {
    // Nearly all of these break JSON's syntax, its string rules or its encoding. The last two are
    // well-formed and fail for their content: one has no full_name, the other has a text where the
    // time must be a number. The \xff\xfe piece stands outside the raw strings, because only there
    // does it become two real bytes, which are not valid UTF-8.
    const std::string documents[] = {
        formulae(R"({"name":"a","full_name":"a","versions":{},"installed":[]})") + " trailing",
        formulae(R"({"name":"a","full_name":"a","versions":{},"installed":[]})") + "{}",
        R"({"formulae":[{"name":"a","full_name":"a","versions":{},"installed":[]})",
        formulae(R"({"name":"a","full_name":"a","versions":{},"installed":[],"bottle":[1 2]})"),
        // Members nobody reads are checked as strictly as the rest.
        formulae(R"({"name":"a","full_name":"a","versions":{},"installed":[],"bottle":{"a" 1}})"),
        formulae(R"({"name":"a","full_name":"a","versions":{},"installed":[],"bottle":{"a":1,}})"),
        formulae(R"({"name":"a","full_name":"a","versions":{},"installed":[],"bottle":[1,]})"),
        formulae(R"({"name":"a","full_name":"a","versions":{},"installed":[],"bottle":{"f":{"x":[tru]}}})"),
        formulae(R"({"name":"a","full_name":"a","versions":{},"installed":[],"bottle":nul})"),
        formulae(R"({"name":"a","full_name":"a","versions":{},"installed":[],"bottle":01})"),
        formulae(R"({"name":"a","full_name":"a","versions":{},"installed":[],"bottle":[1.]})"),
        formulae(R"({"name":"a","full_name":"a","versions":{},"installed":[],"bottle":[-]})"),
        formulae(R"({"name":"a","full_name":"a","versions":{},"installed":[],"bottle":[1e]})"),
        formulae(R"({"name":"a","full_name":"a","versions":{},"installed":[],"bottle":"a long text with \q in it"})"),
        formulae(R"({"name":"a","full_name":"a","versions":{},"installed":[],"bottle":{"k\u12":1}})"),
        formulae(R"({"name":"a","full_name":"a","versions":{},"installed":[],"bottle":["\udc00"]})"),
        formulae(R"({"name":"a","full_name":"a","versions":{},"installed":[],"bottle":{"a":1}x})"),
        formulae(R"({"name":"a","full_name":"a","versions":{},"installed":[],"desc":"bad \x01 control"})"),
        formulae(R"({"name":"a","full_name":"a","versions":{},"installed":[],"desc":"\ud800"})"),
        formulae(R"({"name":"a","full_name":"a","versions":{},"installed":[],"desc":")" "\xff\xfe" R"("})"),
        formulae(R"({"name":"a","versions":{},"installed":[]})"),
        formulae(R"({"name":"a","full_name":"a","versions":{},"installed":[{"version":"1","time":"soon"}]})"),
    };
    for (const auto& document : documents) {
        SCOPED_TRACE(document);
        EXPECT_THROW(HomebrewFormulaAdapter::parse(document), ProcessError);
    }
}

TEST(BulkJSON, AValueNobodyReadsIsAcceptedExactlyWhenTheGeneralReaderAcceptsIt) {
    // The accepted and refused labels only group the values; the verdict is computed below by
    // nlohmann's accept, so a new value can be added without stating its outcome. The last entry
    // has 70 opening and 69 closing brackets, so the balance must still be kept correctly at a
    // depth beyond 64.
    const std::string values[] = {
        // accepted
        "0", "-0", "12", "-3.25", "1e5", "2E-3", "0.5e+10", "123456789012345678901234567890", "true", "false",
        "null", R"("")", R"("plain text longer than eight bytes")", R"("\"\\\/\b\f\n\r\t")",
        R"("\u00e9 \ud83d\ude00 after")", "[]", "{}", " [ 1 , [ ] , { } ] ", R"({"a":{"b":[null,{"c":"d"}]}})",
        R"({"k\u00e9y":1,"":2})",
        // refused
        "01", "-", "1.", ".5", "1e", "+1", "-01", "tru", "nul", "falsey", "[1,]", "[1 2]", "[,1]", R"({"a" 1})",
        R"({"a":1,})", R"({,"a":1})", R"({"a":1 "b":2})", R"({1:2})", R"("\q")", R"("\u12")", R"("\ud800")",
        R"("\udc00")", R"("\ud800\u0041")", "[1]]", "[[1]", R"({"a":1}})",
        // deeper values
        R"([1,[2,{"b":[]}],{"c":{"d":"e"}}])", R"({"a":"\u00e9","b":["x\"y",{"c\\":true}]})",
        R"([ true , false , null ])",
        R"([1 , -2.5e3 ])", "[tru e]", "[1.]", "[-]", "[01]", "[1e]", R"({"a":"b"x})", R"(["a" "b"])", R"({"a":})",
        R"({"a"})", R"({"a":1 , })", R"({"a":[1}})", R"([{"a":1]])", R"({"a":["\q"]})", R"({"a\x":1})",
        R"([{"a":"b"},{"a":"\ud800"}])", "[[[[[[]]]]]]", R"({"a":{"b":{"c":{}}}})", "[[],[[]],{}]",
        R"([null, nul])", R"([1,2,3,])", R"({"a":1}{"b":2})", R"([1]2)", R"(["a",:])",
        // a level that held an object, then an array (and the other way round)
        R"([{"a":1},[[1],2]])", R"([[1],{"a":[2],"b":3}])", R"({"a":[{"b":1}],"c":{"d":[[]],"e":4}})",
        // past 64 levels
        std::string(64, '[') + R"({"a":[1],"b":2})" + std::string(64, ']'),
        std::string(70, '[') + std::string(70, ']'), std::string(70, '[') + std::string(69, ']'),
    };
    auto fastAccepts = [](const std::string& document) {
        // The verdict is whether a value comes back at all: an error raised while the callback
        // walks the document leaves the result empty.
        return BulkJSON::tryRead(BulkJSON::of(document), [](simdjson::ondemand::document& parsed) {
                   // The on-demand parser checks a value only when it is visited, so the loop has
                   // to go through all members; an untouched one could hide a syntax error.
                   simdjson::ondemand::object object = parsed.get_object();
                   for (simdjson::ondemand::field member : object) {
                       // The value under test goes through validate, and the member after it is
                       // read as a number, which shows that validate stopped at the right place.
                       // With [1]] the walk finds a stray bracket where a comma should follow. The
                       // final value() call throws on an error; without it the failed read would
                       // go unnoticed.
                       if (BulkJSON::key(member) == "v") BulkJSON::validate(member.value());
                       else (void)member.value().get_int64().value();
                   }
                   return true;
               }).has_value();
    };
    for (const auto& value : values) {
        SCOPED_TRACE(value);
        // Putting the value between other text makes its end matter: a value that closes too early
        // or too late damages the object around it.
        std::string document = R"({"v":)" + value + R"(,"w":1})";
        // The check works in both directions: accepting too much would let malformed output
        // through, and refusing too much would give up on documents that are fine.
        EXPECT_EQ(fastAccepts(document), nlohmann::json::accept(document));
    }
}

TEST(BulkJSON, TextsAreCopiedWhereTheyLieAndEscapesDecoded) {
    using namespace std::string_literals;
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {R"("plain")", "plain"},
        {R"("")", ""},
        {R"("a text longer than sixteen bytes, with no escape at all")",
         "a text longer than sixteen bytes, with no escape at all"},
        {R"("a\"b\\c\/d\be\ff\ng\rh\ti")", "a\"b\\c/d\be\ff\ng\rh\ti"},
        {R"("twenty bytes before \"the escape\" and after")", "twenty bytes before \"the escape\" and after"},
        {R"("\u00e9\u20ac\ud83d\ude00\u0041")", "\u00e9\u20ac\U0001F600A"},
        {R"("nul \u0000 inside")", "nul \0 inside"s},
        {R"("\ud83d alone")", std::nullopt},
        {R"("\ude00")", std::nullopt},
        {R"("\ud83d\u0041")", std::nullopt},
        {R"("\q")", std::nullopt},
        {R"("\u12x4")", std::nullopt},
    };
    for (const auto& [literal, expected] : cases) {
        SCOPED_TRACE(literal);
        // The literal is wrapped in an array so that it is read as an element inside a document,
        // the way texts occur in real output.
        std::string document = "[" + literal + "]";
        auto read = BulkJSON::tryRead(BulkJSON::of(std::string_view(document)),
                                      [](simdjson::ondemand::document& parsed) {
                                          std::string text;
                                          for (simdjson::ondemand::value item : parsed.get_array())
                                              text = BulkJSON::string(item);
                                          return text;
                                      });
        // Both sides are optional, so a refused literal has to match an empty expectation, and a
        // decoded one has to match in every byte.
        EXPECT_EQ(read, expected);
        // Checks the table itself against nlohmann. The refused literals are left out, since
        // parsing them there would throw.
        if (expected) { EXPECT_EQ(*expected, nlohmann::json::parse(literal).get<std::string>()); }
    }
}

TEST(BulkJSON, ABigDocumentFromAChildIsReadWhereItLies) {
    // Larger than one read from the pipe, with a byte that is not UTF-8 in one description: the records come
    // out whole, the bad byte as U+FFFD (as the decoded output always gave).
    std::string list;
    for (int i = 0; i < 2000; ++i) {
        if (i) list += ",";
        // In UTF-8 the byte E9 announces a sequence of three bytes, but here the closing quote
        // follows at once. It must become a single U+FFFD without swallowing that quote, or the
        // rest of the document would be read wrongly.
        std::string desc = i == 1234 ? "caf\xe9" : "tool " + std::to_string(i);
        list += R"({"name":"f)" + std::to_string(i) + R"(","full_name":"f)" + std::to_string(i) + R"(","desc":")" +
                desc + R"(","versions":{"stable":"1.0"},"installed":[{"version":"1.0","time":1700000000}]})";
    }
    TempDir dir;
    FakeProgram brew(dir / "bin", "brew");
    brew.on("info --json=v2 --installed --formula", {formulae(list)});
    ProcessRunner runner(std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"}}, ProcessRunner::Duration(30));
    ManagerContext context;
    context.executable = brew.path();
    // The context holds only a pointer, so the runner has to live until the scan is over.
    context.runner = &runner;
    auto packages = HomebrewFormulaAdapter().scan(context);
    // Stops the test on a wrong count, because the indexes below would reach past the end of a
    // shorter list.
    ASSERT_EQ(packages.size(), 2000u);
    EXPECT_EQ(packages[1234].description, "caf\uFFFD");
    EXPECT_EQ(packages[1999].identifier(), "f1999");

    // Valid throughout: the same through the built binary.
    FakeProgram validBrew(dir / "valid", "brew");
    // The bad word is four bytes long, so exactly those are replaced. The list is changed in
    // place, but the first fake is not affected, as it was given a document built earlier.
    validBrew.on("info --json=v2 --installed --formula", {formulae(list.replace(list.find("caf\xe9"), 4, "cafe"))});
    auto environment = isolatedEnvironment(dir);
    // The PATH names only the fake's folder, so the binary finds this brew and not an installed
    // one.
    environment["PATH"] = (dir / "valid").string();
    RunResult scan = runBinary({"scan", "-m", "brew", "--skip-outdated", "--json"}, environment);
    ASSERT_EQ(scan.exitCode, 0) << scan.err;
    auto report = nlohmann::json::parse(scan.out);
    EXPECT_EQ(report.at("packages").size(), 2000u);
}

TEST(BulkJSON, ALongFormulaListFromBrewIsAskedForOnceAndReadFromWhatItPrinted) {
    // Formulae in Homebrew's full shape, 2.5 MB. brew runs once, whatever the document: where the fast reader
    // gives up, the general reader reads the same bytes (invalid UTF-8 as U+FFFD), so the records or the
    // error are those of the general reader over the whole text, and malformed output is brew's error.
    auto list = [](int broken, const std::string& replacement) {
        std::string text;
        // The index broken selects the one formula to be changed; -1 matches none and leaves the
        // whole list intact.
        for (int i = 0; i < 2000; ++i) {
            std::string formula = fullFormula;
            // The search includes the quotes, six characters in all, so only a text that is
            // exactly node is replaced, not node@22. Starting again from the front ends after the
            // last match, because a new name such as "f7" cannot match again.
            for (std::size_t at = formula.find("\"node\""); at != std::string::npos; at = formula.find("\"node\""))
                formula.replace(at, 6, "\"f" + std::to_string(i) + "\"");
            // The text "pinned":true is 13 characters long. The replacement takes its place as it
            // stands, so it can misspell the member, break its value or bring further members with
            // it.
            if (i == broken) formula.replace(formula.find("\"pinned\":true"), 13, replacement);
            text += (i ? ",\n" : "") + formula;
        }
        return formulae(text);
    };
    struct Case {
        std::string name;
        std::string document;
        // True only where the general reader fails too; another spelling or a bad byte still has
        // to give all records.
        bool malformed;
    };
    // Index 1900 of 2000 puts the oddity near the end, when the fast reader has already gone
    // through most of the list. Records from such an abandoned attempt must not turn up beside
    // those of the second reading. Index 3 covers giving up near the start.
    const Case cases[] = {
        {"valid", list(-1, ""), false},
        {"another spelling late", list(1900, R"("Pinned":true)"), false},
        {"invalid UTF-8 late", list(1900, "\"pinned\":true,\"note\":\"caf\xe9\""), false},
        {"invalid late", list(1900, R"("pinned":tru)"), true},
        {"invalid late in a member nobody reads", list(1900, R"("pinned":true,"extra":{"a":[1,],"b":{}})"), true},
        {"invalid early", list(3, R"("pinned":tru)"), true},
    };
    TempDir dir;
    ProcessRunner runner(std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"}}, ProcessRunner::Duration(30));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // 2 << 20 is 2,097,152 bytes. If the sample formula is ever shortened too far, this fails
        // instead of letting the test run on a small document.
        ASSERT_GT(c.document.size(), std::size_t{2} << 20);
        // Each case has a fake in a folder of its own, so the number of calls checked at the end
        // belongs to that case alone.
        FakeProgram brew(dir / c.name, "brew");
        brew.on("info --json=v2 --installed --formula", {c.document});
        ManagerContext context;
        context.executable = brew.path();
        context.runner = &runner;
        std::string expectedError;
        std::vector<ManagedPackage> expected;
        try {
            // The bytes are decoded first because parse throws on invalid UTF-8, while a scan has
            // to replace it. This gives the reference for both outcomes: either the records or the
            // text of the error.
            expected = HomebrewFormulaAdapter::parse(decodeUTF8Lossy(c.document));
        } catch (const ProcessError& error) {
            expectedError = error.what();
        }
        // The reference has to fail for exactly the cases marked malformed, so a wrong entry in
        // the table shows up here and not as a puzzling difference further down.
        EXPECT_EQ(expectedError.empty(), !c.malformed);
        try {
            auto packages = HomebrewFormulaAdapter().scan(context);
            // This point is reached only if the scan did not throw, which a malformed document
            // must not allow.
            EXPECT_FALSE(c.malformed);
            ASSERT_EQ(packages.size(), 2000u);
            EXPECT_EQ(packages, expected);
        } catch (const ProcessError& error) {
            EXPECT_TRUE(c.malformed);
            EXPECT_EQ(error.kind(), ProcessError::Kind::invalidOutput);
            // The error text has to match as well, so a user sees the same message whichever
            // reader met the fault first.
            EXPECT_EQ(error.what(), expectedError);
        }
        EXPECT_EQ(brew.calls().size(), 1u);
    }

    // The same long list through the built binary, as a user's scan reads it.
    FakeProgram brew(dir / "binary", "brew");
    brew.on("info --json=v2 --installed --formula", {cases[0].document});
    auto environment = isolatedEnvironment(dir);
    environment["PATH"] = (dir / "binary").string();
    RunResult scan = runBinary({"scan", "-m", "brew", "--skip-outdated", "--json"}, environment);
    ASSERT_EQ(scan.exitCode, 0) << scan.err;
    auto packages = nlohmann::json::parse(scan.out).at("packages");
    ASSERT_EQ(packages.size(), 2000u);
    auto expected = HomebrewFormulaAdapter::parse(cases[0].document);
    // Sets ignore order and repeats, so they compare only which IDs occur; the number of packages
    // is checked separately above.
    std::set<std::string> expectedIds, ids;
    for (const auto& package : expected) expectedIds.insert(package.id());
    for (const auto& package : packages) ids.insert(package.at("id").get<std::string>());
    EXPECT_EQ(ids, expectedIds);
    // Each formula in the list has the same description, so the comparison does not depend on
    // which one comes first, and the optional is sure to hold a value.
    EXPECT_EQ(packages[0].at("description"), *expected[0].description);
}

TEST(BulkJSON, ACaskListFromBrewIsAskedForOnceAndReadFromWhatItPrinted) {
    // The casks likewise: what the fast reader gives up on (another spelling, invalid UTF-8) is read from the
    // same bytes by the general reader; malformed output is brew's error. brew runs once every time.
    auto casks = [](const std::string& fullToken, const std::string& desc, const std::string& end = "") {
        // The first argument is the member's name with its quotes, so a case can change the
        // spelling. The last one goes in just before the closing brace: a lone comma gives
        // "installed":"6.0",} and makes the document malformed.
        return R"({"casks":[{"token":"zoom",)" + fullToken + R"(:"homebrew/cask/zoom","desc":")" + desc +
               R"(","installed":"6.0")" + end + "}]}";
    };
    struct Case {
        std::string name;
        std::string document;
        std::optional<std::string> description; // nothing: brew's error
    };
    // In the case with the bad byte, the letter o after it has to survive: one byte is replaced by
    // one U+FFFD, and nothing around it is lost.
    const Case cases[] = {
        {"plain", casks(R"("full_token")", "Video calls"), "Video calls"},
        {"another spelling", casks(R"("fullToken")", "Video calls"), "Video calls"},
        {"invalid UTF-8", casks(R"("full_token")", "Vid\xe9o"), "Vid\uFFFDo"},
        {"malformed", casks(R"("full_token")", "Video calls", ","), std::nullopt},
    };
    TempDir dir;
    ProcessRunner runner(std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"}}, ProcessRunner::Duration(30));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeProgram brew(dir / c.name, "brew");
        brew.on("info --json=v2 --installed --cask", {c.document});
        ManagerContext context;
        context.executable = brew.path();
        context.runner = &runner;
        // The optional also selects the branch: with a description the scan must give one cask,
        // without one it must throw.
        if (c.description) {
            auto packages = HomebrewCaskAdapter().scan(context);
            ASSERT_EQ(packages.size(), 1u);
            EXPECT_EQ(packages[0].identifier(), "homebrew/cask/zoom");
            EXPECT_EQ(packages[0].description, *c.description);
        } else {
            try {
                HomebrewCaskAdapter().scan(context);
                // Without this line a scan that returned normally would pass unnoticed. It records
                // the failure but does not end the test, so the number of calls is still checked
                // below.
                ADD_FAILURE() << "malformed output was read";
            } catch (const ProcessError& error) {
                EXPECT_EQ(error.kind(), ProcessError::Kind::invalidOutput);
            }
        }
        EXPECT_EQ(brew.calls().size(), 1u);
    }
}
