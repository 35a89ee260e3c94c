// Outside text that tries to become an option, a path, a shell word or a terminal control, run through every
// command that hands a name to a manager, in both languages. Fake managers record their argument vectors;
// whatever the command answered, no recorded word may carry the hostile text as an option, a control
// character or a path outside its root.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>

#include "TestSupport.hpp"
#include "core/util/ShellQuote.hpp"
#include "models/util/Text.hpp"
#include "models/BrindlewickJSON.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using json = nlohmann::json;
using Args = std::vector<std::string>;

namespace {

// Every hostile text holds "evil", so its traces in an argument vector can be found.
const Args& hostileTexts() {
    static const Args texts = {
        "--evil",     "--evil=x",  "-evil",         "evil\x1b[31mred", "evil\nline", "evil\u202Egnp",
        "../../evil", "/evil/abs", "$(touch evil)", "`touch evil`",    "x/y/--evil", "evil\tx",
    };
    return texts;
}

std::string formula(const std::string& name) {
    return json{{"name", name},
                {"full_name", name},
                {"versions", {{"stable", "2.0"}}},
                {"outdated", true},
                {"pinned", false},
                {"linked_keg", nullptr},
                {"installed", json::array({json{{"version", "1.0"}}})}}
        .dump();
}

// What is wrong with one recorded word that carries hostile text, or nothing when it is harmless: an operand
// such as "$(touch evil)" may reach a manager (no shell reads it), an option never. Words after "--" are
// operands whatever they begin with, and a search text is no path.
std::optional<std::string> fault(const Args& call, std::size_t index) {
    const std::string& word = call[index];
    if (!text::contains(word, "evil")) return std::nullopt;
    bool afterEnd = std::find(call.begin(), call.begin() + static_cast<std::ptrdiff_t>(index), "--") !=
                    call.begin() + static_cast<std::ptrdiff_t>(index);
    std::string optionPart = word.substr(0, word.find('='));
    if (!afterEnd && word.front() == '-' && text::contains(optionPart, "evil")) return "became an option";
    for (unsigned char c : word)
        if (c < 0x20 || c == 0x7f) return "carries a control character";
    if (text::contains(word, "\u202E")) return "carries a bidirectional control";
    bool search = !call.empty() && call.front() == "search";
    if (!search && (text::contains(word, "../") || text::contains(word, "/evil/abs"))) return "became a path";
    return std::nullopt;
}

struct HostileOperandsTest : ::testing::Test {
    TempDir dir;
    std::map<std::string, std::string> environment = isolatedEnvironment(dir);
    FakeProgram brew{dir / "bin", "brew"};
    FakeProgram npm{dir / "bin", "npm"};

    void SetUp() override {
        // Homebrew's own output names every hostile text as an installed, outdated formula and cask.
        std::string formulae, casks;
        for (const auto& text : hostileTexts()) {
            formulae += (formulae.empty() ? "" : ",") + formula(text);
            casks += std::string(casks.empty() ? "" : ",") +
                     json{{"token", text}, {"version", "2.0"}, {"installed", "1.0"}, {"outdated", true}}.dump();
        }
        fs::path formulaFile = dir.write("formulae.json", "{\"formulae\":[" + formulae + "]}");
        fs::path caskFile = dir.write("casks.json", "{\"casks\":[" + casks + "]}");
        brew.prelude("if [ \"$1\" = --version ]; then echo 'Homebrew 4.4.0'; exit 0; fi\n"
                     "case \"$*\" in\n"
                     "  *--installed*--formula*|*--formula*--installed*) /bin/cat " +
                     shellQuote(formulaFile.string()) +
                     "; exit 0;;\n"
                     "  *--installed*--cask*|*--cask*--installed*) /bin/cat " +
                     shellQuote(caskFile.string()) +
                     "; exit 0;;\n"
                     "esac\nexit 0");
        std::string dependencies;
        for (const auto& text : hostileTexts())
            dependencies += (dependencies.empty() ? "" : ",") + json(text).dump() + ":{\"version\":\"1.0\"}";
        npm.prelude("case \"$1\" in\n"
                    "  ls) printf '%s' " +
                    shellQuote("{\"dependencies\":{" + dependencies + "}}") +
                    "; exit 0;;\n"
                    "  root) echo " +
                    shellQuote((dir / "npm-root").string()) +
                    "; exit 0;;\n"
                    "  outdated) printf '{}'; exit 0;;\n"
                    "  --version) echo 10.8.2; exit 0;;\n"
                    "esac\nexit 0");
    }

    // Runs the command and reports every recorded word that went wrong.
    void expectNoHarm(const Args& arguments, const std::string& language = "en") {
        for (const FakeProgram* program : {&brew, &npm})
            fs::remove(program->path().parent_path() / ("." + program->path().filename().string() + ".calls"));
        auto env = environment;
        env["BRINDLEWICK_LANG"] = language;
        auto result = runBinary(arguments, env);
        std::string shown = text::join(arguments, " ");
        EXPECT_LT(result.exitCode, 100) << language << ": " << shown << "\n" << result.err;
        for (const FakeProgram* program : {&brew, &npm})
            for (const auto& call : program->calls())
                for (std::size_t index = 0; index < call.size(); ++index)
                    if (auto problem = fault(call, index))
                        ADD_FAILURE() << language << ": `" << shown << "`: " << program->path().filename() << " "
                                      << text::join(call, " ") << " — “" << call[index] << "” " << *problem;
    }

    // Every hostile text through the commands that `build` makes of one package ID, for Homebrew formulae,
    // casks and npm; in German with three of the texts.
    void throughCommands(const std::function<std::vector<Args>(const std::string& id)>& build) {
        for (const auto& hostile : hostileTexts())
            for (const std::string manager : {"brew:", "cask:", "npm:"})
                for (const auto& arguments : build(manager + hostile)) expectNoHarm(arguments);
        for (const std::string hostile : {"--evil", "evil\x1b[31mred", "../../evil"})
            for (const auto& arguments : build("brew:" + hostile)) expectNoHarm(arguments, "de");
    }
};

} // namespace

TEST_F(HostileOperandsTest, ChangesOfNamedPackages) {
    throughCommands([](const std::string& id) {
        return std::vector<Args>{{"update", id, "--yes"},
                                 {"uninstall", id, "--yes", "--force"},
                                 {"reinstall", id, "--yes"},
                                 {"install", id, "--yes"}};
    });
}

TEST_F(HostileOperandsTest, LinksAndNativePins) {
    throughCommands([](const std::string& id) {
        return std::vector<Args>{{"link", id, "--yes"}, {"unlink", id, "--yes"}, {"pin", "--native", id, "--yes"}};
    });
}

TEST_F(HostileOperandsTest, QuestionsAboutNamedPackages) {
    throughCommands([](const std::string& id) {
        return std::vector<Args>{{"info", id}, {"versions", id}, {"dependents", id}, {"why", id}};
    });
}

TEST_F(HostileOperandsTest, VersionsRemediesSearchesAndNamesFromTheManagersOutput) {
    for (const auto& hostile : hostileTexts()) {
        expectNoHarm({"install", "--version", hostile, "npm:newpkg", "--yes"});
        expectNoHarm({"remedy", "npm-allow-scripts:" + hostile, "--yes"});
        expectNoHarm({"search", "--", hostile});
    }
    // The managers of this machine outside the test's folder are left out: only the fakes' names count.
    for (const std::string language : {"en", "de"})
        for (const std::string manager : {"brew", "cask", "npm"})
            expectNoHarm({"update", "--all", "-m", manager, "--yes"}, language);
    // The harmless ones among them do reach Homebrew, each as one operand of the upgrade.
    expectNoHarm({"update", "--all", "-m", "brew", "--yes"});
    auto calls = brew.calls();
    auto upgrade = std::find_if(calls.begin(), calls.end(), [](const Args& call) { return call.front() == "upgrade"; });
    ASSERT_NE(upgrade, calls.end());
    for (const char* harmless : {"$(touch evil)", "`touch evil`"})
        EXPECT_NE(std::find(upgrade->begin(), upgrade->end(), harmless), upgrade->end()) << text::join(*upgrade, " ");
}

// A name that is a path ("../../evil", "/evil/abs") could never reach its manager as a name: the scan does
// not list it, so no size, usage or licence reader is ever pointed at it.
TEST_F(HostileOperandsTest, NamesThatArePathsAreNotListed) {
    auto scan = runBinary({"scan", "-m", "brew", "-m", "cask", "-m", "npm", "--skip-outdated", "--json"}, environment);
    ASSERT_EQ(scan.exitCode, 0) << scan.err;
    std::set<std::string> ids;
    json report = BrindlewickJSON::parse(scan.out);
    for (const auto& package : report["packages"]) ids.insert(package["id"].get<std::string>());
    for (const std::string manager : {"brew:", "cask:", "npm:"}) {
        EXPECT_TRUE(ids.count(manager + "$(touch evil)")) << manager;
        for (const std::string path : {"../../evil", "/evil/abs"})
            EXPECT_FALSE(ids.count(manager + path)) << manager << path;
    }
    // Each manager names what it left out.
    for (const auto& status : report["managers"]) {
        if (status["kind"] != "brew" && status["kind"] != "npm") continue;
        std::string warning = status["error"].is_string() ? status["error"].get<std::string>() : "";
        EXPECT_TRUE(text::contains(warning, "packages are not listed, as their names could never be handed to the "
                                            "manager: "))
            << status;
        EXPECT_TRUE(text::contains(warning, "“../../evil”")) << status;
    }
}

TEST_F(HostileOperandsTest, PackfileFieldsAndJournalsAreCheckedLikeTypedNames) {
    for (const auto& hostile : hostileTexts()) {
        json entries = json::array();
        for (const std::string manager : {"brew", "cask", "npm"}) {
            entries.push_back({{"manager", manager}, {"identifier", hostile}, {"name", hostile}});
            entries.push_back({{"manager", manager}, {"identifier", "safe"}, {"name", hostile}});
            entries.push_back({{"manager", manager}, {"identifier", "safe2"}, {"name", "safe2"}, {"version", hostile}});
            entries.push_back({{"manager", manager}, {"identifier", "safe3"}, {"name", "safe3"}, {"spec", hostile}});
        }
        json packfile = {{"format", "brindlewick-packfile"},
                         {"schemaVersion", 2},
                         {"exportedAt", "2026-01-01T00:00:00Z"},
                         {"tool", {{"name", "Brindlewick"}, {"version", "1.0.0"}}},
                         {"host", {{"hostname", "mac"}, {"osVersion", "15.0"}, {"architecture", "arm64"}}},
                         {"packages", entries},
                         {"pins", json::array({"brew:" + hostile})}};
        fs::path file = dir.write("evil.json", packfile.dump());
        expectNoHarm({"import", file.string(), "--yes"}, "en");
        // A pin of a refused entry is not stored.
        std::ifstream pins(dir / "config" / "pins.json");
        std::string stored((std::istreambuf_iterator<char>(pins)), std::istreambuf_iterator<char>());
        EXPECT_FALSE(text::contains(stored, "evil") && !Operand::isAcceptableIdentifier(hostile)) << stored;

        // A journal naming hostile text runs nothing of it again.
        json journal = {{"arguments", Args{"update", "brew:" + hostile, hostile}},
                        {"startedAt", "2026-01-01T00:00:00Z"},
                        {"pid", 999999},
                        {"restartedSince", false}};
        dir.write("config/running-action.json", journal.dump());
        expectNoHarm({"resume", "--yes"}, "en");
    }
}
