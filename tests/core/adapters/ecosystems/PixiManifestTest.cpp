#include <gtest/gtest.h>

#include <string>

#include "core/adapters/ecosystems/PixiManifest.hpp"

namespace brindlewick {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;
using Names = std::vector<std::string>;

struct ManifestCase {
    const char* title;
    std::string manifest;
    std::vector<PixiEnvironment> expected;
};

PixiEnvironment env(std::string name, Names channels, Pairs dependencies, Pairs exposed = {},
                    std::optional<std::string> platform = std::nullopt) {
    return PixiEnvironment{std::move(name), std::move(channels), std::move(dependencies), std::move(exposed),
                           std::move(platform)};
}

TEST(PixiManifest, ReadsTheManifestShapesPixiWrites) {
    const std::vector<ManifestCase> cases{
        {"tables, inline tables and comments",
         "version = 1\n"
         "[envs.python]  # the interpreter\n"
         "channels = [\"conda-forge\"]\n"
         "dependencies = { python = \"3.12.*\", pip = \"*\" }\n"
         "exposed = { python3 = \"python3.12\", pip = { nested = 1 } }\n"
         "platform = \"osx-arm64\"\n",
         {env("python", {"conda-forge"}, {{"python", "3.12.*"}, {"pip", "*"}},
              {{"python3", "python3.12"}, {"pip", "pip"}}, "osx-arm64")}},
        {"channel entries of every shape",
         "[envs.tools]\n"
         "channels = [\"conda-forge\", { channel = \"https://repo.example.org/bioconda/\" }, 3, [\"x\"]]\n",
         {env("tools", {"conda-forge", "bioconda", "3"}, {})}},
        {"a channels value that is no array empties the list",
         "[envs.a]\nchannels = [\"one\"]\nchannels = \"conda-forge\"\n", {env("a", {}, {})}},
        {"dependency specs",
         "[envs.e]\n"
         "dependencies = { a = { version = \">=1\", channel = \"c\" }, b = { channel = \"c\" }, c = [1], "
         "d = '2.0', e = 3 }\n",
         {env("e", {}, {{"a", ">=1"}, {"b", "*"}, {"c", "*"}, {"d", "2.0"}, {"e", "3"}})}},
        {"sections as tables, dotted keys and quoted names",
         "[envs.\"my.env\".dependencies]\n"
         "ripgrep = \"*\"\n"
         "[ envs . \"my.env\" . exposed ]\n"
         "\"rg.exe\" = \"rg\"\n"
         "[envs.\"my.env\"]\n"
         "exposed.rg.exe = \"rg2\"\n"
         "dependencies.fd = \"*\"\n",
         {env("my.env", {}, {{"ripgrep", "*"}, {"fd", "*"}}, {{"rg.exe", "rg"}, {"rg.exe", "rg2"}})}},
        {"an environment name with a space",
         "[envs . \"two words\"]\nplatform = linux-64 # bare\n", {env("two words", {}, {}, {}, "linux-64")}},
        {"escapes in double quotes only, '#' inside quotes",
         "[envs.q]\n"
         "dependencies = { b = 'p\\q', c = \"#z\" }\n"
         // The escaped quote ends the quoted run for the line functions, so this line comes last.
         "dependencies = { a = \"x\\\"y\\n\" }\n",
         {env("q", {}, {{"b", "p\\q"}, {"c", "#z"}, {"a", "x\"yn"}})}},
        {"an array over several lines is one assignment",
         "[envs.m]\n"
         "channels = [\n"
         "  \"conda-forge\", # first\n"
         "  \"bioconda\",\n"
         "]\n"
         "platform = \"osx-64\"\n",
         {env("m", {"conda-forge", "bioconda"}, {}, {}, "osx-64")}},
        {"CR LF line ends",
         "[envs.w]\r\ndependencies = { a = \"1\" }\r\n", {env("w", {}, {{"a", "1"}})}},
        {"broken lines are skipped, the rest still counts",
         "[envs.b]\n"
         "this line has no assignment\n"
         "dependencies =\n"
         "dependencies = { a = \"1\", b }\n"
         "exposed = { x = \"y\" \n"
         "[envs.after]\n",
         // The open inline table swallows the following header line into itself.
         {env("b", {}, {{"a", "1"}}, {{"x", "y"}})}},
        {"keys outside envs and a table of environments add nothing",
         "[settings]\nenvs = 1\n[envs]\npython = { dependencies = { python = \"*\" } }\n", {}},
        {"an environment with only an unknown key still exists",
         "[envs.lonely]\nfoo = \"bar\"\n", {env("lonely", {}, {})}},
        {"an environment mentioned twice accumulates", "[envs.a]\ndependencies = { x = \"*\" }\n[envs.b]\n"
                                                       "dependencies = { y = \"*\" }\n[envs.a.dependencies]\nz = \"1\"\n",
         {env("a", {}, {{"x", "*"}, {"z", "1"}}), env("b", {}, {{"y", "*"}})}},
        {"empty text", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(parsePixiManifest(c.manifest), c.expected);
    }
}

TEST(PixiManifest, LineFunctionsRespectQuotes) {
    EXPECT_EQ(TOMLValue::stripComment("a = \"#x\" # c"), "a = \"#x\" ");
    EXPECT_EQ(TOMLValue::stripComment(""), "");
    EXPECT_EQ(TOMLValue::assignmentIndex("\"a=b\" = 1"), 6u);
    EXPECT_EQ(TOMLValue::assignmentIndex("no sign"), std::nullopt);
    EXPECT_TRUE(TOMLValue::isOpen("a = [1, {"));
    EXPECT_FALSE(TOMLValue::isOpen("a = \"[\""));
    EXPECT_FALSE(TOMLValue::isOpen("[envs.x"));
    EXPECT_EQ(TOMLValue::splitKey(" envs . 'my.env' .. dependencies "), (Names{"envs", "my.env", "dependencies"}));
    EXPECT_EQ(TOMLValue::splitKey("\" spaced \"tail"), (Names{"spaced tail"}));
}

TEST(PixiManifest, DeepNestingStopsInsteadOfExhaustingTheStack) {
    std::string deep = "[envs.first]\ndependencies = { x = \"*\" }\n"
                       "[envs.deep]\ndependencies = { a = \"1\", b = " + std::string(100000, '[') + "\n";
    auto environments = parsePixiManifest(deep);
    ASSERT_EQ(environments.size(), 2u);
    EXPECT_EQ(environments[0].dependencies, (Pairs{{"x", "*"}}));
    // Reading stops at the depth limit: what lies deeper is not read.
    EXPECT_EQ(environments[1].dependencies, (Pairs{{"a", "1"}, {"b", "*"}}));

    std::string nested = std::string(64, '[') + std::string(64, ']');
    std::string_view rest = nested;
    auto value = TOMLValue::parse(rest);
    ASSERT_TRUE(value);
    int depth = 0;
    const TOMLValue* current = &*value;
    while (current->kind() == TOMLValue::Kind::array && !current->items().empty()) {
        current = &current->items().front();
        ++depth;
    }
    EXPECT_EQ(depth, 63); // 64 arrays read in full
}

} // namespace
} // namespace brindlewick
