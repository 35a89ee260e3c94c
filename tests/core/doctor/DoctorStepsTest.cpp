// Which steps of a finding `doctor fix` may run without asking.
#include <gtest/gtest.h>

#include "core/doctor/DoctorSteps.hpp"

using namespace brindlewick;
using Kind = DoctorReport::Step::Kind;

TEST(DoctorSteps, WhichStepsAreRunnable) {
    EXPECT_TRUE(DoctorSteps::make(Kind::manual, "t", {"a", "b"}).runnable);
    EXPECT_FALSE(DoctorSteps::make(Kind::manual, "t", {}).runnable);
    EXPECT_TRUE(DoctorSteps::make(Kind::manual, "t", {}, std::nullopt, std::nullopt, std::nullopt,
                                  DoctorReport::ShellLine{"~/.zprofile", "export PATH=x"})
                    .runnable);
    EXPECT_FALSE(DoctorSteps::make(Kind::install, "t", {}, "brew:wget").runnable);
    EXPECT_TRUE(DoctorSteps::make(Kind::install, "t", {}, "brew:wget", std::nullopt, true).runnable);
    EXPECT_FALSE(DoctorSteps::make(Kind::manual, "t", {"brew doctor"}, std::nullopt, std::nullopt, false).runnable);
    // A line that deletes system folders is for the user's own hands, even when a check says otherwise.
    EXPECT_FALSE(DoctorSteps::make(Kind::manual, "t",
                                   {"sudo rm -rf /Library/Developer/CommandLineTools", "xcode-select --install"},
                                   std::nullopt, std::nullopt, true)
                     .runnable);
}
