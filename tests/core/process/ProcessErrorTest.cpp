#include <gtest/gtest.h>

#include "core/process/ProcessError.hpp"
#include "models/L10n.hpp"

using namespace brindlewick;

TEST(ProcessErrorTest, MessagesInBothLanguages) {
    struct Case {
        ProcessError error;
        const char* english;
        const char* german;
    };
    const std::vector<Case> cases{
        {ProcessError::launchFailed("brew list", "No such file or directory"),
         "Could not launch `brew list`: No such file or directory",
         "`brew list` konnte nicht gestartet werden: No such file or directory"},
        {ProcessError::timedOut("npm ls", 120), "`npm ls` timed out after 120s",
         "`npm ls` hat nach 120 s das Zeitlimit überschritten"},
        {ProcessError::nonZeroExit("pip3 list", 2,
                                   "first\n\nsecond\r\nthird\x0b"
                                   "fourth\n"),
         "`pip3 list` exited with code 2: first | second | third",
         "`pip3 list` endete mit Code 2: first | second | third"},
        {ProcessError::nonZeroExit("gem list", 3, ""), "`gem list` exited with code 3", "`gem list` endete mit Code 3"},
        {ProcessError::invalidOutput("brew info", "bad JSON"), "Unexpected output from `brew info`: bad JSON",
         "Unerwartete Ausgabe von `brew info`: bad JSON"},
        {ProcessError::killed("port list", 9), "`port list` was ended by signal 9",
         "`port list` wurde durch Signal 9 beendet"},
    };
    for (const auto& c : cases) {
        L10n::setOverride(AppLanguage::en);
        EXPECT_EQ(c.error.message(), c.english);
        L10n::setOverride(AppLanguage::de);
        EXPECT_EQ(c.error.message(), c.german);
    }
    L10n::setOverride(std::nullopt);
}
