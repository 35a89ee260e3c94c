/*
 * Checks how the words typed for a package become a manager and a name, and which exact message a
 * user gets when they do not. A single ID goes through parse, a list through normalize, and the
 * loose words of a command through PackageReference::resolve. Failures arrive as ValidationError,
 * whose text messageOf hands back for comparison. That text depends on a language override shared
 * by the tests, so those comparing messages set the language first and clear it at the end.
 */
#include <gtest/gtest.h>

#include "TestSupport.hpp"
#include "cli/CLIError.hpp"
#include "cli/PackageIDs.hpp"
#include "models/L10n.hpp"
#include "models/util/Text.hpp"
#include "models/ManagerKind.hpp"

namespace brindlewick {
namespace {

// Scope guard for the language override. The destructor clears it even when a test has switched to
// German in between or leaves early, so no later test inherits the language.
struct English {
    English() { L10n::setOverride(AppLanguage::en); }
    ~English() { L10n::setOverride(std::nullopt); }
};

// Turns a refusal into its text. An action that does not throw yields a marker that equals none of
// the expected messages, and an exception of another type is not caught here, so it fails the
// test.
std::string messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const ValidationError& error) {
        return error.what();
    }
    return "(no error)";
}

TEST(PackageIDs, ParsesManagerAndName) {
    struct Case {
        std::string id;
        ManagerKind manager;
        std::string identifier;
    };
    // One leading colon is dropped, then the first remaining colon splits. So :brew:wget gives
    // wget, while brew::x keeps the second colon as part of the name, :x.
    const Case cases[] = {
        {"brew:wget", ManagerKind::brew, "wget"},
        {"app:/Applications/Foo.app", ManagerKind::app, "/Applications/Foo.app"},
        {"brew::x", ManagerKind::brew, ":x"},
        {":brew:wget", ManagerKind::brew, "wget"},
        {"npm:@types/node", ManagerKind::npm, "@types/node"},
    };
    for (const auto& c : cases) EXPECT_EQ(PackageIDs::parse(c.id), (PackageName{c.manager, c.identifier})) << c.id;
}

TEST(PackageIDs, RejectsWithTheSameWordsInBothLanguages) {
    English english;
    // Manager names must match exactly, including case, and neither side of the colon may be
    // missing. The message quotes the ID as it was typed.
    for (std::string id : {"brew:", "wget", "Brew:wget", "homebrew:wget", ""})
        EXPECT_EQ(messageOf([&] { PackageIDs::parse(id); }),
                  "Invalid package ID “" + id +
                      "”. Use <manager>:<name>, e.g. brew:wget, npm:typescript, mas:497799835.");
    L10n::setOverride(AppLanguage::de);
    EXPECT_EQ(messageOf([] { PackageIDs::parse("wget"); }),
              "Ungültige Paket-ID „wget“. Format <manager>:<name>, z. B. brew:wget, npm:typescript, "
              "mas:497799835.");
}

TEST(PackageIDs, NormalizesInOrderOrFailsOnTheFirstBadOne) {
    English english;
    // The results are canonical IDs: the leading colon of the second entry is gone and the input
    // order is kept.
    EXPECT_EQ(PackageIDs::normalize({"brew:wget", ":npm:typescript"}),
              (std::vector<std::string>{"brew:wget", "npm:typescript"}));
    EXPECT_TRUE(PackageIDs::normalize({}).empty());
    // Two entries are bad; the message has to name oops, the earlier one.
    EXPECT_NE(messageOf([] { PackageIDs::normalize({"brew:wget", "oops", "nope"}); }).find("“oops”"),
              std::string::npos);
}

TEST(PackageReference, ResolvesOneIdOrManagerAndName) {
    English english;
    EXPECT_EQ((PackageReference{{"brew", "wget"}}.resolve()), (PackageName{ManagerKind::brew, "wget"}));
    EXPECT_EQ((PackageReference{{"brew:wget"}}.resolve()), (PackageName{ManagerKind::brew, "wget"}));

    std::string unknown = messageOf([] { PackageReference{{"homebrew", "wget"}}.resolve(); });
    // Searching backwards from position 0 is a prefix test. Only the start and the end of the
    // manager list are fixed, so a manager added in between does not break the test.
    EXPECT_EQ(unknown.rfind("Unknown manager “homebrew”. Use: brew, cask, port, ", 0), 0u) << unknown;
    EXPECT_TRUE(text::endsWith(unknown, ", docker.")) << unknown;

    EXPECT_EQ(messageOf([] { PackageReference{}.resolve(); }), "Pass one package, e.g. brew:wget.");
    // More words are more packages, each counted as it was typed: an ID, a manager and a name, or a word.
    EXPECT_EQ(messageOf([] { PackageReference{{"brew", "wget", "curl"}}.resolve(); }),
              "One package at a time: “brew wget”, “curl” are 2 packages. Pass one package, e.g. brew:wget.");
    // Words are grouped from left to right: brew:jq is complete by itself, brew takes wget as its
    // name, and curl is left alone, so four words count as 3 packages.
    EXPECT_EQ(messageOf([] { PackageReference{{"brew:jq", "brew", "wget", "curl"}}.resolve(); }),
              "One package at a time: “brew:jq”, “brew wget”, “curl” are 3 packages. Pass one package, e.g. "
              "brew:wget.");
    L10n::setOverride(AppLanguage::de);
    EXPECT_EQ(messageOf([] { PackageReference{}.resolve(); }), "Ein Paket angeben, z. B. brew:wget.");
}

} // namespace
} // namespace brindlewick
