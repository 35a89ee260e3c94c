// The quick reader of the managers' big documents must give exactly what the reference reader gives, and
// leave every document it does not read plainly (other spellings, repeated members, errors, invalid bytes) to
// the reference reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "TestSupport.hpp"
#include "core/adapters/BulkJSON.hpp"
#include "core/adapters/BulkList.hpp"
#include "core/adapters/managers/homebrew/HomebrewCaskAdapter.hpp"
#include "core/adapters/managers/homebrew/HomebrewFormulaAdapter.hpp"
#include "core/adapters/managers/NpmAdapter.hpp"
#include "core/adapters/managers/PipAdapter.hpp"
#include "core/process/ProcessError.hpp"
#include "core/process/ProcessRunner.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;

namespace {

// The same document with a member the reference reader ignores but the quick reader cannot place (the
// letters of a wanted member in another case), inserted after the first "{": the reference reader reads it.
std::string forReference(const std::string& document, const std::string& member) {
    std::string copy = document;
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

std::string formulae(const std::string& list) { return R"({"formulae":[)" + list + R"(],"casks":[]})"; }

} // namespace

TEST(BulkJSON, QuickAndReferenceReadersGiveTheSameRecords) {
    struct Case {
        std::string name;
        std::string document;
        std::function<std::vector<ManagedPackage>(const std::string&)> parse;
        std::string strayMember;
    };
    auto formulaParse = [](const std::string& text) { return HomebrewFormulaAdapter::parse(text); };
    auto caskParse = [](const std::string& text) { return HomebrewCaskAdapter::parse(text); };
    auto npmParse = [](const std::string& text) { return NpmAdapter::parse(text, std::nullopt, true); };
    auto pipParse = [](const std::string& text) {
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
        auto quick = c.parse(c.document);
        auto reference = c.parse(forReference(c.document, c.strayMember));
        EXPECT_FALSE(quick.empty());
        EXPECT_EQ(quick, reference);
    }
}

TEST(BulkJSON, OtherSpellingsAndRepeatedMembersReadAsTheReferenceReaderReadsThem) {
    // Camel case, an upper-case snake spelling, a repeated member (the last one counts) and a whole number
    // written as 2.0.
    auto packages = HomebrewFormulaAdapter::parse(formulae(
        R"({"name":"x","fullName":"camel/x","versions":{"stable":"1.0"},"revision":2.0,"installed":[{"version":"1.0"}]},
           {"name":"y","FULL_NAME":"upper/y","versions":{},"installed":[{"version":"1"}]},
           {"name":"z","full_name":"first/z","full_name":"last/z","versions":{},"installed":[{"version":"1"}]})"));
    ASSERT_EQ(packages.size(), 3u);
    EXPECT_EQ(packages[0].identifier(), "camel/x");
    EXPECT_EQ(packages[0].latestVersion, "1.0_2");
    EXPECT_EQ(packages[1].identifier(), "upper/y");
    EXPECT_EQ(packages[2].identifier(), "last/z");

    auto npm = NpmAdapter::parse(R"({"dependencies":{"a":{"version":"1"},"a":{"version":"2"}}})", std::nullopt, true);
    ASSERT_EQ(npm.size(), 1u);
    EXPECT_EQ(npm[0].installedVersion, "2");
}

TEST(BulkJSON, DocumentsThatDoNotDecodeFailAsBefore) {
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

TEST(BulkJSON, AValueNobodyReadsIsAcceptedExactlyWhenTheReferenceReaderAcceptsIt) {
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
        // deeper values, as the index of tokens sees them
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
    // Checked from the value's text alone, and through the parser's index of the document's tokens.
    auto quickAccepts = [](const std::string& document, bool throughTokens) {
        auto read = [](simdjson::ondemand::document& parsed) {
            simdjson::ondemand::object object = parsed.get_object();
            for (simdjson::ondemand::field member : object) {
                if (BulkJSON::key(member) == "v") BulkJSON::validate(member.value());
                else (void)member.value().get_int64().value();
            }
            return true;
        };
        if (throughTokens) return BulkJSON::tryRead(BulkJSON::of(document), read).has_value();
        try {
            simdjson::padded_string padded(document);
            simdjson::ondemand::parser parser;
            auto parsed = parser.iterate(padded);
            read(parsed.value());
            return parsed.current_location().error() != simdjson::SUCCESS;
        } catch (const simdjson::simdjson_error&) {
        } catch (const BulkJSON::Unsure&) {
        }
        return false;
    };
    for (const auto& value : values) {
        SCOPED_TRACE(value);
        std::string document = R"({"v":)" + value + R"(,"w":1})";
        bool reference = nlohmann::json::accept(document);
        EXPECT_EQ(quickAccepts(document, false), reference);
        EXPECT_EQ(quickAccepts(document, true), reference);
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
        std::string document = "[" + literal + "]";
        auto read = BulkJSON::tryRead(BulkJSON::of(std::string_view(document)),
                                      [](simdjson::ondemand::document& parsed) {
                                          std::string text;
                                          for (simdjson::ondemand::value item : parsed.get_array())
                                              text = BulkJSON::string(item);
                                          return text;
                                      });
        EXPECT_EQ(read, expected);
        if (expected) { EXPECT_EQ(*expected, nlohmann::json::parse(literal).get<std::string>()); }
    }
}

TEST(BulkJSON, ABigDocumentFromAChildIsReadWhereItLies) {
    // Larger than one read from the pipe, with a byte that is not UTF-8 in one description: the records come
    // out whole, the bad byte as U+FFFD (as the decoded output always gave).
    std::string list;
    for (int i = 0; i < 2000; ++i) {
        if (i) list += ",";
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
    context.runner = &runner;
    auto packages = HomebrewFormulaAdapter().scan(context);
    ASSERT_EQ(packages.size(), 2000u);
    EXPECT_EQ(packages[1234].description, "caf\uFFFD");
    EXPECT_EQ(packages[1999].identifier(), "f1999");

    // Valid throughout: the same through the built binary.
    FakeProgram validBrew(dir / "valid", "brew");
    validBrew.on("info --json=v2 --installed --formula", {formulae(list.replace(list.find("caf\xe9"), 4, "cafe"))});
    auto environment = isolatedEnvironment(dir);
    environment["PATH"] = (dir / "valid").string();
    RunResult scan = runBinary({"scan", "-m", "brew", "--skip-outdated", "--json"}, environment);
    ASSERT_EQ(scan.exitCode, 0) << scan.err;
    auto report = nlohmann::json::parse(scan.out);
    EXPECT_EQ(report.at("packages").size(), 2000u);
}

namespace {

// A list reader of the simplest kind: the names of `{"items": [{"name": …}, …]}`.
std::vector<std::string> itemNames(BulkJSON::od::document& document) {
    static constexpr BulkJSON::Name top[] = {{"items", "items"}};
    static constexpr BulkJSON::Name item[] = {{"name", "name"}};
    std::vector<std::string> names;
    bool hasItems = false;
    BulkJSON::forEachMember(document.get_object(), top, [&](int, BulkJSON::od::value items) {
        for (BulkJSON::od::value entry : items.get_array())
            BulkJSON::forEachMember(entry.get_object(), item,
                                    [&](int, BulkJSON::od::value name) { names.push_back(BulkJSON::string(name)); });
        hasItems = true;
    });
    if (!hasItems) throw BulkJSON::Unsure{};
    return names;
}

// The same list alone, as a list reader reads it.
void itemList(BulkJSON::od::value items, std::vector<std::string>& names) {
    static constexpr BulkJSON::Name item[] = {{"name", "name"}};
    for (BulkJSON::od::value entry : items.get_array())
        BulkJSON::forEachMember(entry.get_object(), item,
                                [&](int, BulkJSON::od::value name) { names.push_back(BulkJSON::string(name)); });
}

using ItemReader = BulkJSON::ListReader<std::vector<std::string>, decltype(&itemList)>;

std::string items(int count, const std::string& space = "", int broken = -1, int others = 0) {
    std::string text = "{" + space + R"("items")" + space + ":" + space + "[" + space;
    for (int i = 0; i < count; ++i) {
        if (i) text += space + "," + space;
        text += "{" + space + R"("name")" + space + ":" + space + "\"n" + std::to_string(i) + "\"" + space + "," +
                space + R"("full_name":"x/n)" + std::to_string(i) + R"(","more":{"list":[{"name":"deep","full_name":"d"},)" +
                R"({"name":"deeper","full_name":"d"}],"n":)" + (i == broken ? "tru" : "true") + "}}";
    }
    text += space + "]," + space + R"("other":[)";
    // Objects that begin as the list's do, after the list.
    for (int i = 0; i < others; ++i) text += std::string(i ? "," : "") + R"({"name":"o","full_name":"o","n":1})";
    return text + "]" + space + "}";
}

ItemReader::Outcome readInChunks(const std::string& text, std::size_t chunk) {
    ItemReader reader("items", BulkJSON::Cut{"name", "full_name"}, &itemList, 512);
    // As the runner reads a child's output: each read goes into the room the reader offers.
    for (std::size_t at = 0; at < text.size();) {
        std::span<char> room = reader.room();
        std::size_t bytes = std::min({chunk, room.size(), text.size() - at});
        std::copy_n(text.data() + at, bytes, room.data());
        reader.took(bytes);
        at += bytes;
    }
    return reader.finish();
}

} // namespace

TEST(BulkJSON, AListIsCutWhereverItsBytesArriveAndReadsAsTheWholeText) {
    for (const std::string& space : {std::string(), std::string("\n  ")}) {
        std::string text = items(300, space); // about 40 pieces of 512 bytes
        std::string copy = text;
        auto whole = BulkJSON::tryRead(BulkJSON::of(copy), &itemNames);
        ASSERT_TRUE(whole);
        ASSERT_EQ(whole->size(), 300u);
        for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{4096}, text.size()}) {
            SCOPED_TRACE(std::to_string(chunk) + "-byte chunks, space \"" + space + "\"");
            auto outcome = readInChunks(text, chunk);
            ASSERT_TRUE(outcome.records);
            EXPECT_EQ(*outcome.records, *whole);
            EXPECT_FALSE(outcome.text);
        }
    }
    // Small, or of another beginning: read whole. A later member's objects are never taken for the list's.
    for (const std::string& text : {items(2), "{\"other\":1," + items(300).substr(1), items(300, "", -1, 300)}) {
        std::string copy = text;
        auto outcome = readInChunks(text, 100);
        ASSERT_TRUE(outcome.records);
        EXPECT_EQ(*outcome.records, *BulkJSON::tryRead(BulkJSON::of(copy), &itemNames));
    }
}

TEST(BulkJSON, AListPieceThatDoesNotReadGivesTheWholeTextOrAsksForItAgain) {
    // In the first piece nothing was let go of yet: the whole text, as it arrived, goes to the reference reader.
    std::string early = items(300, "", 1);
    auto first = readInChunks(early, 100);
    EXPECT_FALSE(first.records);
    ASSERT_TRUE(first.text);
    EXPECT_EQ(*first.text, early);
    // Later, earlier pieces are gone: neither records nor text, the caller reads the document again.
    auto late = readInChunks(items(300, "", 250), 100);
    EXPECT_FALSE(late.records);
    EXPECT_FALSE(late.text);
    // The end of the document is checked as a whole text's end is.
    std::string trailing = items(300) + " x";
    auto end = readInChunks(trailing, 100);
    EXPECT_FALSE(end.records);
}

TEST(BulkJSON, ALongFormulaListFromBrewGivesTheRecordsOfTheWholeText) {
    // Formulae in Homebrew's full shape, 2.5 MB: read in pieces while brew prints them. Where the quick reader
    // gives up on a late piece, brew is asked once more and the list read whole; the records or the error are
    // those of the whole text.
    auto list = [](int broken, const std::string& replacement) {
        std::string text;
        for (int i = 0; i < 2000; ++i) {
            std::string formula = fullFormula;
            for (std::size_t at = formula.find("\"node\""); at != std::string::npos; at = formula.find("\"node\""))
                formula.replace(at, 6, "\"f" + std::to_string(i) + "\"");
            if (i == broken) formula.replace(formula.find("\"pinned\":true"), 13, replacement);
            text += (i ? ",\n" : "") + formula;
        }
        return formulae(text);
    };
    struct Case {
        std::string name;
        std::string document;
        std::size_t calls;
    };
    const Case cases[] = {
        {"valid", list(-1, ""), 1},
        {"another spelling late", list(1900, R"("Pinned":true)"), 2},
        {"invalid UTF-8 late", list(1900, "\"pinned\":true,\"note\":\"caf\xe9\""), 2},
        {"invalid late", list(1900, R"("pinned":tru)"), 2},
        {"invalid late in a member nobody reads", list(1900, R"("pinned":true,"extra":{"a":[1,],"b":{}})"), 2},
        {"invalid early", list(3, R"("pinned":tru)"), 1},
    };
    TempDir dir;
    ProcessRunner runner(std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"}}, ProcessRunner::Duration(30));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.document.size(), std::size_t{2} << 20);
        FakeProgram brew(dir / c.name, "brew");
        brew.on("info --json=v2 --installed --formula", {c.document});
        ManagerContext context;
        context.executable = brew.path();
        context.runner = &runner;
        std::string expectedError;
        std::vector<ManagedPackage> expected;
        try {
            expected = HomebrewFormulaAdapter::parse(decodeUTF8Lossy(c.document));
        } catch (const ProcessError& error) {
            expectedError = error.what();
        }
        try {
            auto packages = HomebrewFormulaAdapter().scan(context);
            EXPECT_TRUE(expectedError.empty());
            ASSERT_EQ(packages.size(), 2000u);
            EXPECT_EQ(packages, expected);
        } catch (const ProcessError& error) {
            EXPECT_EQ(error.what(), expectedError);
        }
        EXPECT_EQ(brew.calls().size(), c.calls);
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
    std::set<std::string> expectedIds, ids;
    for (const auto& package : expected) expectedIds.insert(package.id());
    for (const auto& package : packages) ids.insert(package.at("id").get<std::string>());
    EXPECT_EQ(ids, expectedIds);
    EXPECT_EQ(packages[0].at("description"), *expected[0].description);
}
