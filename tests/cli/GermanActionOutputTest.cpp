// The German texts of update, update-managers, uninstall, dependents and why, through the built binary with
// BRINDLEWICK_LANG=de and a fake Homebrew: curl is needed by wget, wget is outdated.
#include <gtest/gtest.h>

#include "TestSupport.hpp"
#include "models/util/Text.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;

TEST(GermanActionOutput, KeyTextsOfTheActionCommands) {
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    environment["BRINDLEWICK_LANG"] = "de";
    FakeProgram brew(dir / "bin", "brew");
    brew.on("info --json=v2 --installed --formula",
            {R"({"formulae":[{"name":"curl","full_name":"curl","versions":{"stable":"8"},"outdated":false,)"
             R"("pinned":false,"installed":[{"version":"8"}]},{"name":"wget","full_name":"wget","versions":)"
             R"({"stable":"2.0"},"outdated":true,"pinned":false,"installed":[{"version":"1.0"}]}]})"})
        .on("uses --installed curl", {"wget\n"})
        .on("--version", {"Homebrew 4.4.0\n"});

    // Each stream is either expected to contain the given German text, or, where the text is empty, to be
    // empty itself.
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string out; // within standard output; empty: standard output stays empty
        std::string err; // within standard error; empty: standard error stays empty
    };
    const Case cases[] = {
        {{"update", "--all", "-m", "brew", "--dry-run"}, 0, "⏺ Aktualisiere wget (Homebrew)", ""},
        {{"update", "--all", "-m", "brew", "--dry-run"}, 0, "⏺ 1 übersprungen\n  ⎿  – brew:wget: Probelauf", ""},
        {{"update", "brew:nope"}, 1, "", "Error: brew:nope ist nicht installiert.\n"},
        {{"update", "brew:nope", "--json"},
         1,
         R"("line":"brew:nope ist nicht installiert.")",
         "Error: brew:nope ist nicht installiert.\n"},
        {{"update-managers", "-m", "brew", "--dry-run"}, 0, "⏺ Aktualisiere Homebrew selbst", ""},
        {{"uninstall", "brew:curl", "--yes"},
         3,
         "– brew:curl: hat Abhängige (--force verwenden)",
         "⚠ curl wird benötigt von: wget"},
        {{"uninstall", "brew:curl", "--json", "--yes"}, 3, "Abgebrochen: andere Pakete hängen vom Ziel ab.", ""},
        {{"uninstall", "brew:curl", "--json", "--yes"},
         3,
         R"({"line":"curl wird benötigt von: wget","packageId":"brew:curl",)",
         ""},
        {{"uninstall", "brew:wget"}, 3, "", "Bestätigung nötig: --yes angeben.\n"},
        {{"uninstall"}, 64, "", "Mindestens eine Paket-ID angeben."},
        {{"dependents", "brew:curl"}, 0, "PAKET       BENÖTIGT VON   ADMIN   HINWEIS\n", ""},
        {{"dependents", "brew:curl", "brew:nope"}, 1, "", "Error: brew:nope ist nicht installiert.\n"},
        {{"why", "brew:curl"}, 0, "brew:curl\n└─ brew:wget  ← bewusst installiert\nGebraucht wegen: brew:wget\n", ""},
        {{"why", "brew:wget"}, 0, "  Nichts hängt davon ab – es wurde bewusst installiert.", ""},
        {{"why", "brew:nope"}, 1, "", "Error: brew:nope ist nicht installiert.\n"},
        {{"why", "--help"}, 0, "Wie viele Ebenen verfolgt werden (Standard 6).", ""},
    };
    auto check = [](const std::string& stream, const std::string& expected) {
        return expected.empty() ? stream.empty() : text::contains(stream, expected);
    };
    for (const auto& c : cases) {
        RunResult result = runBinary(c.arguments, environment);
        std::string shown = text::join(c.arguments, " ");
        EXPECT_EQ(result.exitCode, c.exitCode) << shown << "\n" << result.out << result.err;
        EXPECT_TRUE(check(result.out, c.out)) << shown << "\nexpected: " << c.out << "\nstandard output:\n"
                                              << result.out;
        EXPECT_TRUE(check(result.err, c.err)) << shown << "\nexpected: " << c.err << "\nstandard error:\n"
                                              << result.err;
    }
    // Dry runs, stops and missing confirmations change nothing (`brew update --quiet` is the index refresh
    // of the scan).
    for (const auto& call : brew.calls())
        EXPECT_TRUE(call.empty() ||
                    (call[0] != "upgrade" && call[0] != "uninstall" && call != std::vector<std::string>{"update"}))
            << text::join(call, " ");
}
