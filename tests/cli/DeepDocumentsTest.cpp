// JSON from outside that nests arrays and objects very deeply, through the built program: a registry's search
// answer (read on a worker thread) and a global npm package's package.json (read for `info`, and walked into
// the rows of its section). Deeper than the reader's limit is that document's error, never a crash; a document
// at the limit is read and shown. Both also run with a stack limit of 512 KB (`ulimit -s 512`), the stack macOS
// gives a secondary thread: the program's threads choose their own stack, and its walks of a document at the
// limit fit the main thread's.
#include <gtest/gtest.h>

#include <string>

#include "LoopbackServer.hpp"
#include "ProgramSupport.hpp"
#include "StatefulFakes.hpp"
#include "TestSupport.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/util/Text.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;

namespace {

// `value` inside `depth` arrays, each also holding a number: [1,[1,[…value…]]].
std::string nested(std::size_t depth, const std::string& value) {
    std::string text;
    text.reserve(depth * 4 + value.size());
    for (std::size_t i = 0; i < depth; ++i) text += "[1,";
    text += value;
    text.append(depth, ']');
    return text;
}

// The program run by /bin/sh, under `ulimit -s 512` when `smallStack`.
RunResult runProgramWithStack(const std::vector<std::string>& arguments,
                              const std::map<std::string, std::string>& environment, bool smallStack) {
    if (!smallStack) return runBinary(arguments, environment);
    std::string line = "ulimit -s 512 && exec " + shellQuote(std::string(BRINDLEWICK_BINARY));
    for (const auto& argument : arguments) line += " " + shellQuote(argument);
    return runShell(line, environment);
}

struct Depth {
    std::size_t levels;
    bool readable;
};
// 100,000 levels: far past the limit; the limit itself: read as any document.
const Depth depths[] = {{100000, false}, {BrindlewickJSON::depthLimit, true}};

} // namespace

// pnpm's search asks the npm registry (its address from npm's configuration) for /-/v1/search; the answer's
// shape is the registry's own ({"objects": [{"package": {"name", "version", "links"}}]}), with one hit
// whose description holds the nested arrays.
TEST(DeepDocuments, ASearchAnswerNestedTooDeeplyIsThatManagersWarning) {
    LoopbackServer registry;
    for (bool smallStack : {false, true}) {
        for (const Depth& depth : depths) {
            SCOPED_TRACE("depth " + std::to_string(depth.levels) + (smallStack ? ", ulimit -s 512" : ""));
            TempDir dir;
            auto environment = isolatedEnvironment(dir);
            FakeJSGlobalManager fake(dir, "pnpm", environment);
            environment["npm_config_registry"] = registry.base() + "/";
            // The document's own object and its list of hits are two of its levels.
            std::string hit =
                R"({"package": {"name": "leftpad", "version": "1.3.0", "links": {"npm": "https://www.npmjs.com/package/leftpad"}, "keywords": )" +
                nested(depth.levels - 4, "2") + "}}";
            registry.answer("/-/v1/search", R"({"objects": [)" + hit + "]}");

            RunResult result = runProgramWithStack({"search", "leftpad", "-m", "pnpm"}, environment, smallStack);
            ASSERT_LT(result.exitCode, 128) << result.err;
            if (depth.readable) {
                EXPECT_EQ(result.exitCode, 0) << result.err;
                EXPECT_TRUE(text::contains(result.out, "pnpm:leftpad")) << result.out;
                EXPECT_EQ(result.err, "");
            } else {
                EXPECT_FALSE(text::contains(result.out, "pnpm:leftpad")) << result.out;
                EXPECT_TRUE(text::contains(result.err, "pnpm (global)")) << result.err;
                EXPECT_TRUE(text::contains(result.err, "nested too deeply")) << result.err;
            }
        }
    }
}

// npm's `ls --global --depth=0 --json` names the package and `npm root --global` its folder, as npm 10 prints
// them; the package.json in that folder nests its "config" member.
TEST(DeepDocuments, APackageJSONNestedTooDeeplyLeavesOnlyItsSectionOut) {
    for (bool smallStack : {false, true}) {
        for (const Depth& depth : depths) {
            SCOPED_TRACE("depth " + std::to_string(depth.levels) + (smallStack ? ", ulimit -s 512" : ""));
            TempDir dir;
            auto environment = isolatedEnvironment(dir);
            FakeProgram npm(dir / "bin", "npm");
            npm.on("--version", {"10.8.2\n"});
            npm.on("ls --global --depth=0 --json",
                   {R"({"name": "lib", "dependencies": {"leftpad": {"version": "1.3.0", "overridden": false}}})"
                    "\n"});
            npm.on("root --global", {(dir / "global/node_modules").string() + "\n"});
            // The package's own object and its "config" member are two of its levels.
            dir.write("global/node_modules/leftpad/package.json",
                      R"({"name": "leftpad", "version": "1.3.0", "config": )" + nested(depth.levels - 1, "2") + "}");

            RunResult result = runProgramWithStack({"info", "npm:leftpad", "--json"}, environment, smallStack);
            ASSERT_EQ(result.exitCode, 0) << result.err;
            json details = BrindlewickJSON::parse(result.out);
            EXPECT_EQ(details["package"]["installedVersion"], "1.3.0");
            bool shown = false;
            for (const auto& section : details["sections"])
                if (section["title"] == "package.json") {
                    shown = true;
                    EXPECT_TRUE(text::contains(section["fields"].dump(), R"({"key":"name","value":"leftpad"})"));
                }
            EXPECT_EQ(shown, depth.readable) << details["sections"].dump();
        }
    }
}
