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
    brew.prelude("if [ \"$1\" = " + subcommand + " ]; then : > " + flag +
                 "; exit 0; fi\n"
                 "if [ \"$1 $2\" = 'info --json=v2' ] && [ \"$4\" = --formula ]; then\n"
                 "  if [ -e " +
                 flag + " ]; then printf '%s' " + shellQuote(after) + "; else printf '%s' " + shellQuote(before) +
                 "; fi\n  exit 0\nfi");
}

// The argument vectors of the program's calls whose first word is `subcommand`, in call order.
inline std::vector<std::vector<std::string>> callsOf(const FakeProgram& program, const std::string& subcommand) {
    std::vector<std::vector<std::string>> result;
    for (const auto& call : program.calls())
        if (!call.empty() && call[0] == subcommand) result.push_back(call);
    return result;
}

// launchctl as launchd behaves around a bootout: after `bootout`, `print` still finds the label for the next
// `stillLoaded` asks, and a `bootstrap` in that time is refused as launchd refuses it ("Bootstrap failed: 5");
// then `print` finds it no more (exit 113) until a bootstrap. Every other call, and `print` before any bootout,
// is answered by the program's own rules. `counter` is the file that keeps the asks left.
inline void letGoAfterAsks(FakeProgram& launchctl, const std::filesystem::path& counter, int stillLoaded = 0) {
    std::string file = shellQuote(counter.string());
    launchctl.prelude("if [ \"$1\" = bootout ]; then echo " + std::to_string(stillLoaded) + " > " + file +
                      "; fi\n"
                      "if [ -e " +
                      file +
                      " ]; then\n"
                      "  left=$(/bin/cat " +
                      file +
                      ")\n"
                      "  if [ \"$1\" = print ] && [ \"$left\" -gt 0 ]; then echo $((left - 1)) > " +
                      file +
                      "; exit 0; fi\n"
                      "  if [ \"$1\" = print ]; then echo 'Could not find service' >&2; exit 113; fi\n"
                      "  if [ \"$1\" = bootstrap ] && [ \"$left\" -gt 0 ]; then\n"
                      "    echo 'Bootstrap failed: 5: Input/output error' >&2; exit 5\n"
                      "  fi\n"
                      "  if [ \"$1\" = bootstrap ]; then /bin/rm -f " +
                      file +
                      "; fi\n"
                      "fi");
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
