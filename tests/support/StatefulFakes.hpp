#pragma once
// Fake Homebrew whose installed formulae change once a chosen subcommand ran, and the calls of one
// subcommand, for end-to-end tests of commands that change what is installed.
#include <filesystem>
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

} // namespace brindlewick::testing
