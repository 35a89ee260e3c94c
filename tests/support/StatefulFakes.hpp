#pragma once
// Fake Homebrew whose installed formulae change once a chosen subcommand ran, the calls of one subcommand, and
// a JavaScript manager with one global package, for end-to-end tests of commands that change what is
// installed.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "TestSupport.hpp"

namespace brindlewick::testing {

// `brew info --json=v2 … --formula` answers `before` until `brew <subcommand>` ran (it leaves `marker`),
// then `after`; the subcommand itself exits 0.
inline void answerFormulaeUntil(FakeProgram& brew, const std::string& subcommand, const std::filesystem::path& marker,
                                const std::string& before, const std::string& after) {
    std::string flag = shellQuote(marker.string());
    brew.prelude("if [ \"$1\" = " + subcommand + " ]; then : > " + flag + "; exit 0; fi\n"
                 "if [ \"$1 $2\" = 'info --json=v2' ] && [ \"$4\" = --formula ]; then\n"
                 "  if [ -e " + flag + " ]; then printf '%s' " + shellQuote(after) +
                 "; else printf '%s' " + shellQuote(before) + "; fi\n  exit 0\nfi");
}

// The argument vectors of the program's calls whose first word is `subcommand`, in call order.
inline std::vector<std::vector<std::string>> callsOf(const FakeProgram& program, const std::string& subcommand) {
    std::vector<std::vector<std::string>> result;
    for (const auto& call : program.calls())
        if (!call.empty() && call[0] == subcommand) result.push_back(call);
    return result;
}

// pnpm, Yarn 1 or Bun (`manager`) with one global package, left-pad 1.0.0, in <dir>/global: pnpm's `root
// --global`, Yarn's `global dir` and Bun's BUN_INSTALL_GLOBAL_DIR (set in the environment) all lead there.
struct FakeJSGlobalManager {
    FakeProgram program;

    FakeJSGlobalManager(const TempDir& dir, const std::string& manager, std::map<std::string, std::string>& environment)
        : program(dir / "bin", manager) {
        std::filesystem::path root = dir / "global";
        dir.write("global/package.json", R"({"dependencies": {"left-pad": "^1.0.0"}})");
        dir.write("global/node_modules/left-pad/package.json", R"({"name": "left-pad", "version": "1.0.0"})");
        program.on("--version", {manager == "yarn" ? "1.22.19\n" : "9.1.0\n"});
        program.on("root --global", {(root / "node_modules").string() + "\n"});
        program.on("global dir", {root.string() + "\n"});
        environment["BUN_INSTALL_GLOBAL_DIR"] = root.string();
    }
};

} // namespace brindlewick::testing
