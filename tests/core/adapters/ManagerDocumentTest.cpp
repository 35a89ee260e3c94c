// The managers' big documents (Homebrew's formulae and casks, npm's and pip's lists) and what their one reader
// makes of them: every member a record needs, other spellings, malformed documents as the command's invalid
// output, invalid UTF-8 as U+FFFD, and a long document read from what brew printed.
#include <gtest/gtest.h>

#include <set>

#include <nlohmann/json.hpp>

#include "TestSupport.hpp"
#include "core/adapters/ManagerDocument.hpp"
#include "core/adapters/managers/homebrew/HomebrewCaskAdapter.hpp"
#include "core/adapters/managers/homebrew/HomebrewFormulaAdapter.hpp"
#include "core/adapters/managers/NpmAdapter.hpp"
#include "core/adapters/managers/PipAdapter.hpp"
#include "core/process/ProcessError.hpp"
#include "core/process/ProcessRunner.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;

namespace {

// A formula in Homebrew's full shape: members nobody reads, nested objects and arrays between the read ones.
const std::string fullFormula =
    R"({"name":"node","full_name":"homebrew/core/node","tap":"homebrew/core","oldnames":[],"aliases":["node@22"],
        "desc":"Platform \"built\" on V8 \u00e9 \ud83d\ude00","license":"MIT","homepage":"https://nodejs.org/",
        "versions":{"stable":"22.1.0","head":"HEAD","bottle":true},"revision":1,"version_scheme":0,
        "bottle":{"stable":{"rebuild":0,"files":{"arm64_sonoma":{"cellar":":any","url":"https://x/y","sha256":"ab"}}}},
        "keg_only":true,"options":[],"build_dependencies":["pkgconf"],"dependencies":["icu4c","openssl@3"],
        "uses_from_macos":["zlib",{"curl":"build"}],"caveats":null,
        "installed":[{"version":"21.0.0","used_options":[],"time":1690000000,"runtime_dependencies":[
                        {"full_name":"icu4c","version":"74.2","declared_directly":true}],
                      "installed_as_dependency":false,"installed_on_request":true},
                     {"version":"22.1.0","time":1700000000.25,"installed_as_dependency":true,
                      "installed_on_request":null}],
        "linked_keg":"21.0.0","pinned":true,"outdated":true,"deprecated":false,"tap_git_head":"0123abcd"})";

std::string formulae(const std::string& list) { return R"({"formulae":[)" + list + R"(],"casks":[]})"; }

Date secondsSinceEpoch(std::int64_t seconds) { return Date(std::chrono::seconds(seconds)); }

} // namespace

TEST(ManagerDocument, AFormulaInHomebrewsFullShapeGivesItsRecord) {
    auto packages = HomebrewFormulaAdapter::parse(
        formulae(fullFormula +
                 R"(,{"name":"a","full_name":"a","tap":null,"desc":null,"versions":{"stable":null},"installed":[]},
            {"name":"b","full_name":"b","versions":{},"revision":0,"installed":[{"version":"1"}]})"));
    ASSERT_EQ(packages.size(), 2u); // "a" has no installed keg
    const auto& node = packages[0];
    EXPECT_EQ(node.identifier(), "homebrew/core/node");
    EXPECT_EQ(node.name, "node");
    EXPECT_EQ(node.installedVersion, "21.0.0"); // the linked keg, not the last one
    EXPECT_EQ(node.latestVersion, "22.1.0_1");
    EXPECT_TRUE(node.isOutdated);
    EXPECT_EQ(node.pin, ManagedPackage::PinState::native);
    EXPECT_EQ(node.installReason, ManagedPackage::InstallReason::explicit_);
    EXPECT_EQ(node.dependencies, (std::vector<std::string>{"icu4c", "openssl@3"}));
    EXPECT_EQ(node.description, "Platform \"built\" on V8 \u00e9 \U0001F600");
    EXPECT_EQ(node.homepage, "https://nodejs.org/");
    EXPECT_EQ(node.installedAt, secondsSinceEpoch(1690000000));
    EXPECT_EQ(node.metadata, (std::map<std::string, std::string>{{"tap", "homebrew/core"},
                                                                 {"license", "MIT"},
                                                                 {"kegOnly", "true"},
                                                                 {"linked", "true"},
                                                                 {"installedVersions", "21.0.0, 22.1.0"},
                                                                 {"otherNames", "node@22"}}));
    const auto& b = packages[1];
    EXPECT_EQ(b.identifier(), "b");
    EXPECT_EQ(b.latestVersion, std::nullopt);
    EXPECT_EQ(b.pin, ManagedPackage::PinState::unpinned);
    EXPECT_EQ(b.installReason, ManagedPackage::InstallReason::unknown);
    EXPECT_EQ(b.metadata, (std::map<std::string, std::string>{{"linked", "false"}}));
}

TEST(ManagerDocument, CasksNpmAndPipListsGiveTheirRecords) {
    auto casks = HomebrewCaskAdapter::parse(
        R"({"formulae":[],"casks":[{"token":"zoom","full_token":"homebrew/cask/zoom","name":["Zoom","zoom.us"],
            "installed":"6.0","version":"6.1","installed_time":1700000000,"outdated":true,"auto_updates":true,
            "tap":"homebrew/cask","depends_on":{"macos":{">=":["12"]},"formula":["a","b"],"cask":[1]},
            "artifacts":[{"uninstall":[]},{"app":["zoom.us.app",{"target":"Other/Zoom Two.app/"},3]},
                         {"pkg":["zoom.pkg"]},"stray",[1]]},
           {"token":"notinstalled","installed":null}]})");
    ASSERT_EQ(casks.size(), 1u);
    EXPECT_EQ(casks[0].identifier(), "homebrew/cask/zoom");
    EXPECT_EQ(casks[0].name, "Zoom");
    EXPECT_EQ(casks[0].installedVersion, "6.0");
    EXPECT_EQ(casks[0].latestVersion, "6.1");
    EXPECT_TRUE(casks[0].isOutdated);
    EXPECT_TRUE(casks[0].requiresPrivileges);                               // a pkg artifact
    EXPECT_EQ(casks[0].dependencies, (std::vector<std::string>{"a", "b"})); // the cask list is not all texts
    EXPECT_EQ(casks[0].installedAt, secondsSinceEpoch(1700000000));
    EXPECT_EQ(casks[0].metadata, (std::map<std::string, std::string>{{"tap", "homebrew/cask"},
                                                                     {"autoUpdates", "true"},
                                                                     {"installer", "pkg"},
                                                                     {"apps", "zoom.us.app\nZoom Two.app"}}));

    auto npm = NpmAdapter::parse(R"({"name":"lib","dependencies":{"zod":{"version":"3.0.0"},"@scope/b":{
                                    "version":"1.0.0","resolved":"file:../b"},"a":{"version":"2.0.0",
                                    "overridden":false},"noversion":{}}})",
                                 std::nullopt, true);
    ASSERT_EQ(npm.size(), 3u);
    EXPECT_EQ(npm[0].identifier(), "@scope/b"); // sorted by name
    EXPECT_EQ(npm[0].metadata, (std::map<std::string, std::string>{{"linked", "file:../b"}}));
    EXPECT_EQ(npm[1].identifier(), "a");
    EXPECT_EQ(npm[2].identifier(), "zod");
    EXPECT_EQ(npm[2].installedVersion, "3.0.0");

    auto pip = PipAdapter::parse(
        R"([{"name":"requests","version":"2.31.0","location":"/lib","installer":"pip"},
            {"name":"Flask_X","version":"3.0","editable_project_location":"/src/flask","latest_version":null}])",
        std::nullopt, std::nullopt, [](const std::filesystem::path&) { return false; });
    ASSERT_EQ(pip.size(), 2u);
    EXPECT_EQ(pip[0].identifier(), "requests");
    EXPECT_TRUE(pip[0].requiresPrivileges);
    EXPECT_EQ(pip[0].metadata.at("installer"), "pip");
    EXPECT_EQ(pip[1].identifier(), "Flask_X");
    EXPECT_EQ(pip[1].metadata, (std::map<std::string, std::string>{{"editable", "/src/flask"}}));
}

TEST(ManagerDocument, OtherSpellingsAndRepeatedMembersAreRead) {
    // Camel case, an upper-case snake spelling, a repeated member (the last one counts), a whole number
    // written as 2.0, and both spellings of one member.
    auto packages = HomebrewFormulaAdapter::parse(formulae(
        R"({"name":"x","fullName":"camel/x","versions":{"stable":"1.0"},"revision":2.0,"installed":[{"version":"1.0"}]},
           {"name":"y","FULL_NAME":"upper/y","versions":{},"installed":[{"version":"1"}]},
           {"name":"z","full_name":"first/z","full_name":"last/z","versions":{},"installed":[{"version":"1"}]},
           {"name":"v","fullName":"exact/v","full_name":"snake/v","versions":{},"installed":[{"version":"1"}]},
           {"name":"w","full_name":"snake/w","fullName":"exact/w","versions":{},"installed":[{"version":"1"}]})"));
    ASSERT_EQ(packages.size(), 5u);
    EXPECT_EQ(packages[0].identifier(), "camel/x");
    EXPECT_EQ(packages[0].latestVersion, "1.0_2");
    EXPECT_EQ(packages[1].identifier(), "upper/y");
    EXPECT_EQ(packages[2].identifier(), "last/z");
    // The exact name wins over the snake-case spelling wherever it stands.
    EXPECT_EQ(packages[3].identifier(), "exact/v");
    EXPECT_EQ(packages[4].identifier(), "exact/w");

    // A repeated list of formulae (the last one counts) and root members nobody reads, of every type, before
    // and after the list: the records are the same however the document is read.
    const std::pair<std::string, std::string> lists[] = {
        {R"({"formulae":[{"name":"a","full_name":"first/a","versions":{},"installed":[{"version":"1"}]}],"casks":[],
             "formulae":[{"name":"a","full_name":"last/a","versions":{},"installed":[{"version":"1"}]}]})",
         "last/a"},
        {R"({"casks":{"x":[1,{"y":null}]},"formulae":[{"name":"a","full_name":"after/a","versions":{},
             "installed":[{"version":"1"}]}],"n":-1.5e3,"s":"t\u00e9","b":false})",
         "after/a"},
        {R"( {"n":null,"formulae":[{"name":"a","full_name":"plain/a","versions":{},"installed":[{"version":"1"}]}]} )",
         "plain/a"},
    };
    for (const auto& [document, identifier] : lists) {
        SCOPED_TRACE(document);
        auto read = HomebrewFormulaAdapter::parse(document);
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(read[0].identifier(), identifier);
    }

    auto npm = NpmAdapter::parse(R"({"dependencies":{"a":{"version":"1"},"a":{"version":"2"}}})", std::nullopt, true);
    ASSERT_EQ(npm.size(), 1u);
    EXPECT_EQ(npm[0].installedVersion, "2");
}

TEST(ManagerDocument, AMalformedDocumentIsTheCommandsInvalidOutput) {
    const std::string documents[] = {
        formulae(R"({"name":"a","full_name":"a","versions":{},"installed":[]})") + " trailing",
        formulae(R"({"name":"a","full_name":"a","versions":{},"installed":[]})") + "{}",
        R"({"formulae":[{"name":"a","full_name":"a","versions":{},"installed":[]})",
        "",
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
        formulae(R"({"name":"a","full_name":"a","versions":{},"installed":[],"bottle":{"a":1}x})"),
        formulae(R"({"name":"a","full_name":"a","versions":{},"installed":[],"desc":"bad \x01 control"})"),
        formulae(R"({"name":"a","full_name":"a","versions":{},"installed":[],"desc":"\ud800"})"),
        formulae(R"({"name":"a","full_name":"a","versions":{},"installed":[],"desc":"\ud83d\u0041"})"),
        // Well-formed, but a required member is missing or a member has the wrong type.
        formulae(R"({"name":"a","versions":{},"installed":[]})"),
        formulae(R"({"name":"a","full_name":"a","versions":{},"installed":[{"version":"1","time":"soon"}]})"),
        formulae(R"({"name":"a","full_name":"a","versions":{},"revision":2.5,"installed":[]})"),
        formulae(R"({"name":"a","full_name":"a","versions":[],"installed":[]})"),
        R"({"casks":[]})",
        // Members of the root around the list, checked as strictly.
        formulae(R"({"name":"a","full_name":"a","versions":{},"installed":[]})").replace(0, 1, R"({"casks":[1,],)"),
        R"({"formulae":[{"name":"a","full_name":"a","versions":{},"installed":[]}],"casks":[tru]})",
        R"({"formulae":[{"name":"a","full_name":"a","versions":{},"installed":[]}] "casks":[]})",
        R"({"formulae":[{"name":"a","full_name":"a","versions":{},"installed":[]} {}]})",
        R"({"formulae":[{"name":"a","full_name":"a","versions":{},"installed":[]},1]})",
        R"({"formulae":{"name":"a"}})",
        // A formula that misses a member, followed by text that breaks the grammar.
        R"({"formulae":[{"name":"a","versions":{},"installed":[]},{"name":"b","full_name":"b",)",
    };
    for (const auto& document : documents) {
        SCOPED_TRACE(document);
        try {
            HomebrewFormulaAdapter::parse(document);
            ADD_FAILURE() << "read";
        } catch (const ProcessError& error) {
            EXPECT_EQ(error.kind(), ProcessError::Kind::invalidOutput);
            EXPECT_NE(std::string(error.what()).find("brew info --json=v2"), std::string::npos) << error.what();
        }
    }
    // The other documents likewise, each named after its command.
    const std::pair<std::function<void()>, std::string> others[] = {
        {[] { HomebrewCaskAdapter::parse(R"({"casks":[{"token":"x","artifacts":{}}]})"); }, "--cask"},
        {[] { NpmAdapter::parse(R"({"dependencies":[]})", std::nullopt, true); }, "npm ls"},
        {[] { NpmAdapter::parse(R"({"dependencies":{"a":{"version":1}}})", std::nullopt, true); }, "npm ls"},
        {[] { PipAdapter::parse(R"({"name":"a"})", std::nullopt, std::nullopt, {}); }, "pip3 list"},
        {[] { PipAdapter::parse(R"([{"name":"a"}])", std::nullopt, std::nullopt, {}); }, "pip3 list"},
    };
    for (const auto& [read, command] : others) {
        SCOPED_TRACE(command);
        try {
            read();
            ADD_FAILURE() << "read";
        } catch (const ProcessError& error) {
            EXPECT_EQ(error.kind(), ProcessError::Kind::invalidOutput);
            EXPECT_NE(std::string(error.what()).find(command), std::string::npos) << error.what();
        }
    }
}

// Read formula by formula, a text is never taken where the whole document's parser refuses it, and each formula
// is handed on as exactly its members that may fill a name. Every byte of a list of two small formulae with each
// kind of value, read and unread, is in turn dropped or replaced by a character that breaks or shifts the
// grammar, a number or an escape: some 7,000 documents, read in a fraction of a second.
TEST(ManagerDocument, ReadFormulaByFormulaATextIsTakenOnlyWhereTheWholeDocumentReads) {
    const ManagerDocument::FieldNames names{"name", "fullName", "versions", "installed", "desc", "kegOnly"};
    const std::string formula =
        R"({"name":"a","full_name":"t/a","desc":"x \"q\" \u00e9\ud83d\ude00","versions":{"stable":"1.0","bottle":true},)"
        R"("revision":-1.5e2,"n":[0,1.25,-3,true,false,null,{"k":"v\n"}],"installed":[{"version":"1","time":17.5}],)"
        R"("keg_only":true,"caveats":null})";
    const std::string base = formulae(formula + ",\n" + formula) + " \n";
    std::vector<std::string> texts{base};
    for (std::size_t at = 0; at < base.size(); ++at) {
        texts.push_back(std::string(base).erase(at, 1));
        for (char c : {',', ':', ']', '}', '"', '\\', 'u', '0', '-', '.', 'e', 'x', ' '})
            if (base[at] != c) texts.push_back(std::string(base).replace(at, 1, 1, c));
    }
    // Numbers at the edges of what reads, in a member nobody reads.
    for (const char* number :
         {"123456789012345678901234567890", "18446744073709551615", "18446744073709551616", "-9223372036854775808",
          "-9223372036854775809", "1e400", "-1e400", "1e-400", "-0", "00", "1.5e", "9999999999999999999999.5"})
        texts.push_back(formulae(std::string(formula).replace(formula.find("-1.5e2"), 6, number)));
    // The members of the whole document's formulae that may fill a name, as the reader hands them on.
    auto wholeFormulae = [&](const std::string& text) {
        return ManagerDocument::decode(std::string_view(text), "brew", [&](ManagerDocument::Value root) {
            std::vector<std::string> read;
            for (ManagerDocument::Value formula : ManagerDocument::required<ManagerDocument::Array>(root, "formulae")) {
                std::string members;
                for (auto member : ManagerDocument::convert<ManagerDocument::Object>(formula, "formula"))
                    if (names.fills(member.key))
                        members += (members.empty() ? "" : ",") + ("\"" + std::string(member.key) + "\":") +
                                   simdjson::to_string(member.value);
                read.push_back("{" + members + "}");
            }
            return read;
        });
    };
    std::size_t taken = 0;
    for (const auto& text : texts) {
        std::string padded;
        padded.reserve(text.size() + simdjson::SIMDJSON_PADDING);
        padded = text;
        std::vector<std::string> handed;
        if (!ManagerDocument::forEachElement(
                padded, padded.capacity() + 1, "formulae", names,
                [&](ManagerDocument::Value formula) { handed.push_back(simdjson::to_string(formula)); }))
            continue;
        ++taken;
        try {
            EXPECT_EQ(handed, wholeFormulae(text)) << text;
        } catch (const ProcessError& error) {
            ADD_FAILURE() << "taken, but the whole document does not read: " << text;
        }
    }
    // Most changes inside texts and numbers leave a document that reads.
    EXPECT_GT(taken, texts.size() / 10);
}

// The depth limit of the whole document holds formula by formula: a formula nesting to its edge, in a member
// nobody reads or inside one that is read, is read; one level more (or a hundred thousand) is brew's invalid
// output. The root object, the list and the formula are three of the levels.
TEST(ManagerDocument, AFormulaNestedToTheDepthLimitIsReadAndOneLevelMoreIsInvalidOutput) {
    auto nested = [](std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    auto unread = [&](std::size_t levels) {
        return formulae(R"({"name":"a","full_name":"a","versions":{},"installed":[{"version":"1"}],"bottle":)" +
                        nested(levels) + "}");
    };
    auto inRead = [&](std::size_t levels) {
        return formulae(R"({"name":"a","full_name":"a","versions":{"stable":"1","bottle":)" + nested(levels) +
                        R"(},"installed":[{"version":"1"}]})");
    };
    const std::size_t limit = BrindlewickJSON::depthLimit;
    const std::pair<std::string, bool> cases[] = {
        {unread(limit - 3), true}, {unread(limit - 2), false}, {unread(100000), false},
        {inRead(limit - 4), true}, {inRead(limit - 3), false}, {inRead(100000), false},
    };
    for (const auto& [document, readable] : cases) {
        SCOPED_TRACE(document.size());
        try {
            auto packages = HomebrewFormulaAdapter::parse(document);
            EXPECT_TRUE(readable);
            ASSERT_EQ(packages.size(), 1u);
            EXPECT_EQ(packages[0].identifier(), "a");
        } catch (const ProcessError& error) {
            EXPECT_FALSE(readable) << error.what();
            EXPECT_EQ(error.kind(), ProcessError::Kind::invalidOutput);
        }
    }
}

TEST(ManagerDocument, ABigDocumentFromAChildIsReadWhereItLiesWithInvalidUTF8AsReplacement) {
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
    EXPECT_EQ(brew.calls().size(), 1u);
    EXPECT_EQ(HomebrewFormulaAdapter::parse(formulae(list)), packages);

    // Valid throughout: the same through the built binary, as a user's scan reads it.
    FakeProgram validBrew(dir / "valid", "brew");
    validBrew.on("info --json=v2 --installed --formula", {formulae(list.replace(list.find("caf\xe9"), 4, "cafe"))});
    auto environment = isolatedEnvironment(dir);
    environment["PATH"] = (dir / "valid").string();
    RunResult scan = runBinary({"scan", "-m", "brew", "--skip-outdated", "--json"}, environment);
    ASSERT_EQ(scan.exitCode, 0) << scan.err;
    auto report = BrindlewickJSON::parse(scan.out).at("packages");
    ASSERT_EQ(report.size(), 2000u);
    std::set<std::string> ids;
    for (const auto& package : report) ids.insert(package.at("id").get<std::string>());
    EXPECT_EQ(ids.count(ManagedPackage::makeID(ManagerKind::brew, "f1234")), 1u);
    EXPECT_EQ(ids.size(), 2000u);
}

TEST(ManagerDocument, ALongFormulaListFromBrewIsAskedForOnceAndAFaultAnywhereIsBrewsError) {
    // Formulae in Homebrew's full shape, more than 2 MB, with a fault early or late: brew runs once, and a
    // malformed document is brew's invalid output however late the fault, also in a member nobody reads.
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
        bool malformed;
    };
    const Case cases[] = {
        {"valid", list(-1, ""), false},
        {"invalid UTF-8 late", list(1900, "\"pinned\":false,\"note\":\"caf\xe9\""), false},
        {"invalid late", list(1900, R"("pinned":tru)"), true},
        {"invalid late in a member nobody reads", list(1900, R"("pinned":true,"extra":{"a":[1,],"b":{}})"), true},
        {"invalid early", list(3, R"("pinned":tru)"), true},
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
        try {
            auto packages = HomebrewFormulaAdapter().scan(context);
            EXPECT_FALSE(c.malformed);
            ASSERT_EQ(packages.size(), 2000u);
            EXPECT_EQ(packages[1900].name, "f1900");
            EXPECT_EQ(packages[1900].pin.isPinned, c.name == "valid");
            EXPECT_EQ(packages[1899].pin, ManagedPackage::PinState::native);
        } catch (const ProcessError& error) {
            EXPECT_TRUE(c.malformed) << error.what();
            EXPECT_EQ(error.kind(), ProcessError::Kind::invalidOutput);
        }
        EXPECT_EQ(brew.calls().size(), 1u);
    }
}

TEST(ManagerDocument, ACaskListFromBrewIsAskedForOnceAndReadFromWhatItPrinted) {
    // Another spelling and invalid UTF-8 are read; malformed output is brew's error. brew runs once every time.
    auto casks = [](const std::string& fullToken, const std::string& desc, const std::string& end = "") {
        return R"({"casks":[{"token":"zoom",)" + fullToken + R"(:"homebrew/cask/zoom","desc":")" + desc +
               R"(","installed":"6.0")" + end + "}]}";
    };
    struct Case {
        std::string name;
        std::string document;
        std::optional<std::string> description; // nothing: brew's error
    };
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
        if (c.description) {
            auto packages = HomebrewCaskAdapter().scan(context);
            ASSERT_EQ(packages.size(), 1u);
            EXPECT_EQ(packages[0].identifier(), "homebrew/cask/zoom");
            EXPECT_EQ(packages[0].description, *c.description);
        } else {
            try {
                HomebrewCaskAdapter().scan(context);
                ADD_FAILURE() << "malformed output was read";
            } catch (const ProcessError& error) {
                EXPECT_EQ(error.kind(), ProcessError::Kind::invalidOutput);
            }
        }
        EXPECT_EQ(brew.calls().size(), 1u);
    }
}
