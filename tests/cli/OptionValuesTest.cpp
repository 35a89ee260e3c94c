// Options with listed values take the listed names only, and --timeout takes whole decimal seconds only;
// the help and the completion scripts offer the values.
#include <gtest/gtest.h>

#include "TestSupport.hpp"
#include "models/util/Text.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using Args = std::vector<std::string>;

TEST(OptionValues, NumbersAreNeverTakenForNamedValuesAndTimeoutsAreDecimal) {
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    struct Case {
        Args arguments;
        int exitCode;
        // Compared as a prefix of standard error, so the timeout rows pin down the option name and
        // leave the rest of the message open.
        std::string error;
    };
    // The refused timeouts cover other number notations (hexadecimal, binary, exponent, a plus
    // sign) and both ends of the range: 0 and 86401 exit with 64, while 86400 is still accepted. A
    // leading zero is no error either, so 010 runs the scan.
    const Case cases[] = {
        {{"guide", "--lang", "1"}, 64, "Error: --lang: 1 not in {en,de}"},
        {{"guide", "--lang", "0"}, 64, "Error: --lang: 0 not in {en,de}"},
        {{"export", "--format", "1", "-o", "-"}, 64, "Error: --format: 1 not in {json,brewfile}"},
        {{"scan", "--timeout", "0x3", "-m", "brew"}, 64, "Error: --timeout: "},
        {{"scan", "--timeout", "0b11", "-m", "brew"}, 64, "Error: --timeout: "},
        {{"scan", "--timeout", "1e2", "-m", "brew"}, 64, "Error: --timeout: "},
        {{"scan", "--timeout", "+5", "-m", "brew"}, 64, "Error: --timeout: "},
        {{"scan", "--timeout", "0", "-m", "brew"}, 64, "Error: --timeout: "},
        {{"scan", "--timeout", "86401", "-m", "brew"}, 64, "Error: --timeout: "},
        {{"scan", "--timeout", "010", "-m", "brew", "--json"}, 0, ""},
        {{"scan", "--timeout", "86400", "-m", "brew", "--json"}, 0, ""},
        {{"guide", "--lang", "de"}, 0, ""},
    };
    for (const auto& c : cases) {
        auto result = runBinary(c.arguments, environment);
        std::string shown = text::join(c.arguments, " ");
        EXPECT_EQ(result.exitCode, c.exitCode) << shown << "\n" << result.err;
        EXPECT_TRUE(text::startsWith(result.err, c.error)) << shown << "\n" << result.err;
    }
    // The loop looks at the exit code and standard error only; this run shows that the accepted
    // language also selects the German text.
    EXPECT_TRUE(text::contains(runBinary({"guide", "--lang", "de"}, environment).out, "Brindlewick-Handbuch"));

    // The values are in the help and in every shell's completions.
    EXPECT_TRUE(text::contains(runBinary({"guide", "--help"}, environment).out, "{en,de}"));
    EXPECT_TRUE(text::contains(runBinary({"export", "--help"}, environment).out, "{json,brewfile}"));
    // Each script must hold the values side by side, separated by one space and in the order the
    // help lists them, so reordering the names in the program breaks these checks too.
    for (const char* shell : {"bash", "zsh", "fish"}) {
        auto script = runBinary({"--generate-completion-script", shell}, environment).out;
        EXPECT_TRUE(text::contains(script, "json brewfile")) << shell;
        EXPECT_TRUE(text::contains(script, "en de")) << shell;
    }
}
