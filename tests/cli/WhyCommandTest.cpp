// `why` through the built binary, with a fake Homebrew that answers `brew uses --installed <name>` from a
// small dependency graph.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <set>

#include "StatefulFakes.hpp"
#include "TestSupport.hpp"
#include "models/util/Text.hpp"
#include "models/BrindlewickJSON.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using json = nlohmann::json;
using Args = std::vector<std::string>;

namespace {

// graph() has to run before why(), because it sets the answers the binary gets from brew.
// usesCalls() then reads back which formulae the fake was asked about.
struct WhyTest : ::testing::Test {
    TempDir dir;
    std::map<std::string, std::string> environment = isolatedEnvironment(dir);
    FakeProgram brew{dir / "bin", "brew"};

    // Installs the formulae and answers `uses` for each: who needs it (one name a line); the `failing` ones
    // end with an error.
    void graph(const std::map<std::string, std::vector<std::string>>& neededBy,
               const std::vector<std::string>& installed, const std::set<std::string>& failing = {}) {
        // Names go into the JSON without escaping, so they must hold no quotes or backslashes. The
        // comma goes before each entry but the first.
        std::string formulae;
        for (const auto& name : installed)
            formulae += std::string(formulae.empty() ? "" : ",") + R"({"name":")" + name + R"(","full_name":")" + name +
                        R"(","versions":{"stable":"1"},"installed":[{"version":"1"}]})";
        brew.on("info --json=v2 --installed --formula", {"{\"formulae\":[" + formulae + "]}"});
        // A failing name stands in `installed` too, so the loop below also gives it an empty,
        // successful answer. The tests expect the error for z, so they count on the answer added
        // first to win.
        for (const auto& name : failing) brew.on("uses --installed " + name, {"", "Error: No such keg\n", 1});
        for (const auto& name : installed) {
            auto found = neededBy.find(name);
            brew.on("uses --installed " + name,
                    {found == neededBy.end() ? "" : text::join(found->second, "\n") + "\n"});
        }
    }
    // A formula that was not asked has no entry instead of a zero, so the size of the map is the
    // number of formulae asked.
    std::map<std::string, int> usesCalls() const {
        std::map<std::string, int> counts;
        for (const auto& call : callsOf(brew, "uses")) ++counts[call.back()];
        return counts;
    }
    // Arguments and environment are changed in copies, so the word put in front and the language
    // hold for one run.
    RunResult why(Args arguments, const std::string& language = "en") {
        auto env = environment;
        env["BRINDLEWICK_LANG"] = language;
        arguments.insert(arguments.begin(), "why");
        return runBinary(arguments, env);
    }
};

} // namespace

// Outputs are compared whole, so the order counts as well: a's dependents are given as c, b and
// drawn as b, c. The last line names the ends of the tree; x and y get no such line, as their
// cycle has no end.
TEST_F(WhyTest, DrawsTheTreeOfDependents) {
    // a is needed by b and c, b by d; a chain c1 … c8; a cycle x ↔ y; z fails to answer.
    graph({{"a", {"c", "b"}},
           {"b", {"d"}},
           {"c1", {"c2"}},
           {"c2", {"c3"}},
           {"c3", {"c4"}},
           {"c4", {"c5"}},
           {"c5", {"c6"}},
           {"c6", {"c7"}},
           {"c7", {"c8"}},
           {"x", {"y"}},
           {"y", {"x"}},
           {"w", {"ghost", "x"}}},
          {"a", "b", "c", "d", "c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8", "w", "x", "y", "z"}, {"z"});
    struct Case {
        Args arguments;
        std::string language;
        std::string out;
    };
    // Without --depth the chain is cut six levels below the root, at c7, and marked with … because
    // c8 is still behind it; with depth 2 it ends at c3. A negative depth acts like 0. d keeps its
    // full answer at depth 0, since it has no dependents to hide.
    const Case cases[] = {
        {{"brew:a"},
         "en",
         "brew:a\n├─ brew:b\n│  └─ brew:d  ← installed on purpose\n└─ brew:c  ← installed on purpose\n"
         "Needed because of: brew:c, brew:d\n"},
        {{"brew:a"},
         "de",
         "brew:a\n├─ brew:b\n│  └─ brew:d  ← bewusst installiert\n└─ brew:c  ← bewusst installiert\n"
         "Gebraucht wegen: brew:c, brew:d\n"},
        {{"brew:d"}, "en", "brew:d\n  Nothing depends on it – it was installed on purpose.\n"},
        {{"brew:d"}, "de", "brew:d\n  Nichts hängt davon ab – es wurde bewusst installiert.\n"},
        {{"brew:x"}, "en", "brew:x\n└─ brew:y\n   └─ brew:x (cycle)\n"},
        {{"brew:x"}, "de", "brew:x\n└─ brew:y\n   └─ brew:x (Zyklus)\n"},
        // An unknown name is an end of its own; the cycle below x adds no root.
        {{"brew:w"},
         "en",
         "brew:w\n├─ brew:ghost  ← installed on purpose\n└─ brew:x\n   └─ brew:y\n      └─ brew:x (cycle)\n"
         "Needed because of: brew:ghost\n"},
        {{"brew:c1"},
         "en",
         "brew:c1\n└─ brew:c2\n   └─ brew:c3\n      └─ brew:c4\n         └─ brew:c5\n            └─ brew:c6\n"
         "               └─ brew:c7 …\n"},
        {{"brew:c1", "--depth", "2"}, "en", "brew:c1\n└─ brew:c2\n   └─ brew:c3 …\n"},
        {{"brew:a", "--depth", "0"}, "en", "brew:a …\n"},
        {{"brew:a", "--depth=-1"}, "en", "brew:a …\n"},
        {{"brew:d", "--depth", "0"}, "en", "brew:d\n  Nothing depends on it – it was installed on purpose.\n"},
    };
    for (const auto& c : cases) {
        auto result = why(c.arguments, c.language);
        EXPECT_EQ(result.exitCode, 0) << text::join(c.arguments, " ") << result.err;
        EXPECT_EQ(result.out, c.out) << text::join(c.arguments, " ") << " (" << c.language << ")";
    }

    // A manager that fails does not fail the command: the exit code stays 0 and the error takes
    // the place of the dependents.
    auto failed = why({"brew:z"});
    EXPECT_EQ(failed.exitCode, 0);
    EXPECT_TRUE(text::startsWith(failed.out, "brew:z\n  ✗ ")) << failed.out;
    EXPECT_NE(failed.out.find("brew uses --installed z"), std::string::npos) << failed.out;
}

TEST_F(WhyTest, JSONTreeAndColours) {
    graph({{"a", {"b"}}, {"b", {"z"}}}, {"a", "b", "z"}, {"z"});
    auto result = why({"brew:a", "--json", "--compact"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(text::splitLines(result.out).size(), 1u);
    json tree = BrindlewickJSON::parse(result.out);
    EXPECT_EQ(tree["packageId"], "brew:a");
    EXPECT_EQ(tree["requiredBy"][0]["packageId"], "brew:b");
    json failed = tree["requiredBy"][0]["requiredBy"][0];
    EXPECT_EQ(failed["packageId"], "brew:z");
    EXPECT_TRUE(failed["error"].get<std::string>().find("brew uses --installed z") != std::string::npos) << failed;
    // The root got its answer, so it carries no error key. The keys below are present on it
    // although it is no cycle and nothing is cut off.
    EXPECT_FALSE(tree.contains("error"));
    for (const char* key : {"cycle", "truncated", "repeated", "name", "requiredBy"}) EXPECT_TRUE(tree.contains(key));

    auto pretty = why({"brew:a", "--json"});
    EXPECT_EQ(BrindlewickJSON::parse(pretty.out), tree);
    EXPECT_GT(text::splitLines(pretty.out).size(), 1u);

    // Colours are tried on a copy of the environment. FORCE_COLOR is needed as well, since the
    // output is captured and does not go to a terminal.
    auto env = environment;
    env.erase("NO_COLOR");
    env["FORCE_COLOR"] = "1";
    auto coloured = runBinary({"why", "brew:a"}, env);
    EXPECT_TRUE(text::startsWith(coloured.out, "\x1b[1mbrew:a\x1b[0m\n└─ brew:b\n   └─ brew:z\x1b[31m ✗ "))
        << coloured.out;
    EXPECT_EQ(why({"brew:a"}).out.find('\x1b'), std::string::npos) << "NO_COLOR keeps escape sequences out";
}

TEST_F(WhyTest, NotInstalledAndUsage) {
    graph({}, {"a"});
    for (Args arguments : {Args{"brew:nope"}, Args{"brew:nope", "--json"}}) {
        auto result = why(arguments);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "Error: brew:nope is not installed.\n");
    }
    EXPECT_EQ(why({"brew:nope"}, "de").err, "Error: brew:nope ist nicht installiert.\n");
    // Wrong usage in four ways: no package, an unknown manager, a name that begins with a dash, a
    // depth that is no number. 64 keeps it apart from the 1 of a package that is not installed.
    for (Args arguments : {Args{}, Args{"nope:x"}, Args{"brew:-x"}, Args{"brew:a", "--depth", "many"}})
        EXPECT_EQ(why(arguments).exitCode, 64) << text::join(arguments, " ");
    // Holds for the runs above together: none of them got as far as asking brew for dependents.
    EXPECT_TRUE(usesCalls().empty());
}

// Layers of formulae where each is needed by every formula of the next layer: thousands of paths, but each
// formula's manager is asked once and each formula is drawn in full once.
TEST_F(WhyTest, AsksEveryFormulaOnceWhenManyShareDependents) {
    std::map<std::string, std::vector<std::string>> neededBy;
    std::vector<std::string> installed{"top"};
    auto name = [](int layer, int index) { return "l" + std::to_string(layer) + "x" + std::to_string(index); };
    for (int index = 0; index < 4; ++index) neededBy["top"].push_back(name(1, index));
    // Five layers of four and the top make 21 formulae. The fifth layer gets no entry in
    // `neededBy`, so its formulae are the ends.
    for (int layer = 1; layer <= 5; ++layer)
        for (int index = 0; index < 4; ++index) {
            installed.push_back(name(layer, index));
            if (layer < 5)
                for (int next = 0; next < 4; ++next) neededBy[name(layer, index)].push_back(name(layer + 1, next));
        }
    graph(neededBy, installed);
    auto result = why({"brew:top", "--json", "--compact"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    auto calls = usesCalls();
    EXPECT_EQ(calls.size(), installed.size());
    for (const auto& [formula, count] : calls) EXPECT_EQ(count, 1) << formula;
    // 4^5 paths lead to the last layer; the tree holds the top, its 4 dependents and 16 edges per layer.
    auto text = result.out;
    std::size_t nodes = 0;
    for (std::size_t at = text.find("\"packageId\""); at != std::string::npos; at = text.find("\"packageId\"", at + 1))
        ++nodes;
    // That is 69 nodes. A tree that spelled out each path would have 1 + 4 + 16 + 64 + 256 + 1024
    // = 1365.
    EXPECT_EQ(nodes, 1u + 4u + 4u * 16u);

    auto human = why({"brew:top"});
    // l2x0 is needed by all four formulae of the first layer, so it is drawn in full under one and
    // marked under the others. The last line names each end once, though 256 paths lead to it.
    EXPECT_NE(human.out.find("brew:l2x0 (shown elsewhere)"), std::string::npos) << human.out;
    EXPECT_TRUE(text::endsWith(human.out, "Needed because of: brew:l5x0, brew:l5x1, brew:l5x2, brew:l5x3\n"))
        << human.out;
    EXPECT_NE(why({"brew:top"}, "de").out.find("brew:l2x0 (an anderer Stelle gezeigt)"), std::string::npos);
}
