/*
 * Checks parsePixiManifest, which turns the text of a pixi manifest into a list of environments.
 * One table of cases fixes how values of odd shapes are read: where the TOML is valid, an
 * unsuitable value is skipped or replaced by a default. Text that is not valid TOML raises
 * DocumentError instead, and no part of it is returned. The remaining tests cover the position
 * given in the error, its two languages and keys with a huge number of parts.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/adapters/ecosystems/PixiManifest.hpp"
#include "core/util/DocumentError.hpp"
#include "models/L10n.hpp"

namespace brindlewick {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;
using Names = std::vector<std::string>;

// One row of the table: the title names the case in a failure, and expected lists the environments
// in the order of the manifest.
struct ManifestCase {
    const char* title;
    std::string manifest;
    std::vector<PixiEnvironment> expected;
};

// Shortens the expected values: a case that leaves out exposed or platform expects none.
PixiEnvironment env(std::string name, Names channels, Pairs dependencies, Pairs exposed = {},
                    std::optional<std::string> platform = std::nullopt) {
    return PixiEnvironment{std::move(name), std::move(channels), std::move(dependencies), std::move(exposed),
                           std::move(platform)};
}

// Dependencies given as a table use their version, or "*" without one; other values that are no
// string become "*" too. An exposed command whose value is no string stands for itself, so pip = {
// nested = 1 } gives pip for pip.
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
        {"environments and their entries in the order written, not by name",
         "[envs.zeta]\ndependencies = { zlib = \"*\", abseil = \"1\" }\nexposed = { z = \"z\", a = \"a\" }\n"
         "[envs.alpha]\n",
         {env("zeta", {}, {{"zlib", "*"}, {"abseil", "1"}}, {{"z", "z"}, {"a", "a"}}), env("alpha", {}, {})}},
        {"channel entries of every shape",
         "[envs.tools]\n"
         "channels = [\"conda-forge\", { channel = \"https://repo.example.org/bioconda/\" }, 3, [\"x\"], "
         "\"https://mirror.example.org\"]\n",
         {env("tools", {"conda-forge", "bioconda", "mirror.example.org"}, {})}},
        {"a channels value that is no array gives none", "[envs.a]\nchannels = \"conda-forge\"\n", {env("a", {}, {})}},
        {"dependency specs",
         "[envs.e]\n"
         "dependencies = { a = { version = \">=1\", channel = \"c\" }, b = { channel = \"c\" }, c = [1], "
         "d = '2.0', e = 3 }\n",
         {env("e", {}, {{"a", ">=1"}, {"b", "*"}, {"c", "*"}, {"d", "2.0"}, {"e", "*"}})}},
        {"sections as tables, dotted keys and quoted names",
         "[envs.\"my.env\".dependencies]\n"
         "ripgrep = \"*\"\n"
         "[ envs . \"my.env\" . exposed ]\n"
         "\"rg.exe\" = \"rg\"\n"
         "[envs.other]\n"
         "dependencies.fd = \"*\"\n",
         {env("my.env", {}, {{"ripgrep", "*"}}, {{"rg.exe", "rg"}}), env("other", {}, {{"fd", "*"}})}},
        {"escapes in basic strings, none in literal ones, '#' inside quotes",
         "[envs.q]\ndependencies = { a = \"x\\\"y\\n\", b = 'p\\q', c = \"#z\" }\n",
         {env("q", {}, {{"a", "x\"y\n"}, {"b", "p\\q"}, {"c", "#z"}})}},
        {"an array over several lines",
         "[envs.m]\n"
         "channels = [\n"
         "  \"conda-forge\", # first\n"
         "  \"bioconda\",\n"
         "]\n"
         "platform = \"osx-64\"\n",
         {env("m", {"conda-forge", "bioconda"}, {}, {}, "osx-64")}},
        {"CR LF line ends", "[envs.w]\r\ndependencies = { a = \"1\" }\r\n", {env("w", {}, {{"a", "1"}})}},
        {"a platform that is no string is none", "[envs.p]\nplatform = 64\n", {env("p", {}, {})}},
        {"keys outside envs add nothing; an inline table under envs is an environment",
         "[settings]\nenvs = 1\n[envs]\npython = { dependencies = { python = \"*\" } }\nbroken = 2\n",
         {env("python", {}, {{"python", "*"}})}},
        {"an environment with only an unknown key still exists",
         "[envs.lonely]\nfoo = \"bar\"\n",
         {env("lonely", {}, {})}},
        {"envs that is no table", "envs = [1]\n", {}},
        {"empty text", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // Vectors are compared element by element, so the order counts: zeta has to come before
        // alpha, and zlib before abseil.
        EXPECT_EQ(parsePixiManifest(c.manifest), c.expected);
    }
}

// Several texts also hold a valid header or key beside the broken spot. The call must throw all
// the same and not return what it could read.
TEST(PixiManifest, TextThatIsNotTOMLIsRefusedWhole) {
    const std::pair<const char*, std::string> broken[] = {
        // The manifest that once made the hand-written reader grow without bound.
        {"a closing brace in an array", "[envs.e]\nchannels = [ } ]\n"},
        {"an inline table left open", "[envs.b]\nexposed = { x = \"y\" \n[envs.after]\n"},
        {"an assignment without a value", "[envs.b]\ndependencies =\n"},
        {"a line without an assignment", "[envs.b]\nthis line has no assignment\n"},
        {"a bare word as a value", "[envs.b]\nplatform = linux-64\n"},
        {"a key defined twice", "[envs.a]\nchannels = [\"one\"]\nchannels = [\"two\"]\n"},
        {"a table defined twice", "[envs.a]\n[envs.a]\n"},
        {"a header left open", "[envs.x\n"},
        {"a string left open", "[envs.x]\nplatform = \"linux\n"},
        {"invalid UTF-8", "[envs.x]\nplatform = \"\xff\"\n"},
        {"arrays nested deeper than toml++ reads", "[envs.deep]\nchannels = " + std::string(1000, '[') + "\n"},
    };
    // The start of the message is compared in English, so the language is fixed first.
    L10n::setOverride(AppLanguage::en);
    for (const auto& [title, manifest] : broken) {
        SCOPED_TRACE(title);
        try {
            // The second argument only names the document in the message; the text comes from the
            // first, and no such file is needed.
            parsePixiManifest(manifest, "/home/me/.pixi/manifests/pixi-global.toml");
            // ADD_FAILURE lets the loop go on. FAIL would leave the test here, skipping the other
            // cases and the reset of the language.
            ADD_FAILURE() << "no error";
        } catch (const DocumentError& error) {
            // Only the start is compared, because the position and the parser's explanation differ
            // from case to case.
            EXPECT_TRUE(
                std::string(error.what()).starts_with("“/home/me/.pixi/manifests/pixi-global.toml” is not valid TOML"))
                << error.what();
        }
    }
    // The override is global state and would otherwise reach the tests that run later in the same
    // process.
    L10n::setOverride(std::nullopt);
}

// Both texts are read from the same error, so no language has to be set here.
TEST(PixiManifest, TheErrorSaysWhereInBothLanguages) {
    try {
        parsePixiManifest("[envs.e]\nchannels = [ } ]\n", "m.toml");
        FAIL() << "no error";
    } catch (const DocumentError& error) {
        EXPECT_EQ(error.english(),
                  "“m.toml” is not valid TOML (line 2, column 14: Error while parsing value: could not "
                  "determine value type)");
        // The German text gives the position but leaves out the parser's explanation, which exists
        // in English only.
        EXPECT_EQ(error.german(), "„m.toml“ ist kein gültiges TOML (Zeile 2, Spalte 14)");
    }
}

TEST(PixiManifest, KeysOfManyPartsAreRefusedBeforeTheyReachTheStack) {
    // Each dotted part is one more table, which toml++ builds and frees by recursion.
    std::string parts;
    // Gives 100,000 parts in 200,000 characters.
    for (int i = 0; i < 100000; ++i) parts += "a.";
    // Dotted keys can stand in a table header, before an assignment and inside an inline table, so
    // the limit has to hold in all three places.
    for (const std::string& manifest : {"[" + parts + "b]\n", parts + "b = 1\n", "x = {" + parts + "b = 1}\n"}) {
        // Shows only the first 20 characters on a failure, since the text is far too long to
        // print.
        EXPECT_THROW(parsePixiManifest(manifest), DocumentError) << manifest.substr(0, 20);
    }
}

} // namespace
} // namespace brindlewick
