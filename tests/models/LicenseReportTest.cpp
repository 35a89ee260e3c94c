/*
 * Pins how licence texts are sorted into kinds and how a licence report is counted, written and
 * read back. The first tests give raw texts to the classifier and check its splitting step
 * separately. The report test supplies each package's kind by hand, so there the report's own work
 * is counting by licence text and its JSON form.
 */
#include <gtest/gtest.h>

#include "models/BrindlewickJSON.hpp"
#include "models/L10n.hpp"
#include "models/LicenseReport.hpp"

using namespace brindlewick;
using Kind = PackageLicenseKind;

TEST(PackageLicenseKind, ClassifiesLicenceTextsAndExpressions) {
    struct Case {
        std::optional<std::string> license;
        Kind kind;
    };
    // Blank means spaces and tabs here, so a lone newline is other, not unknown. A slash is no OR:
    // MIT/GPL gives copyleft. An unclosed bracket or a dangling operator still lets the known
    // identifier decide.
    for (const Case& c : std::vector<Case>{
             {std::nullopt, Kind::unknown},
             {"", Kind::unknown},
             {"   ", Kind::unknown},
             {"\t", Kind::unknown},
             {"\n", Kind::other},
             {"MIT", Kind::permissive},
             {"mit", Kind::permissive},
             {"(MIT)", Kind::permissive},
             {"((GPL-3.0-only))", Kind::copyleft},
             {"()", Kind::other},
             {"MIT OR GPL-3.0", Kind::permissive},
             {"mit or gpl-3.0", Kind::permissive},
             {"GPL-3.0 OR LGPL-2.1", Kind::weakCopyleft},
             {"MIT AND GPL-3.0", Kind::copyleft},
             {"MIT AND Proprietary", Kind::permissive},
             {"Proprietary AND Custom", Kind::other},
             {"(MIT OR GPL-3.0) AND BSD-3-Clause", Kind::permissive},
             {"(MIT) OR (GPL-3.0)", Kind::permissive},
             {"GPL-2.0 WITH Classpath-exception-2.0", Kind::copyleft},
             {"AGPL-3.0-or-later", Kind::copyleft},
             {"LGPL-2.1+", Kind::weakCopyleft},
             {"MPL-2.0", Kind::weakCopyleft},
             {"EPL-2.0", Kind::weakCopyleft},
             {"CDDL-1.0", Kind::weakCopyleft},
             {"Apache-2.0 WITH LLVM-exception", Kind::permissive},
             {"MIT/GPL", Kind::copyleft},
             {"Public Domain", Kind::permissive},
             {"SEE LICENSE IN LICENSE.txt", Kind::other},
             {"SEE LICENSE IN MIT.txt", Kind::other},
             {"EUPL-1.2", Kind::other},
             {"MIT OR", Kind::permissive},
             {"MIT AND", Kind::permissive},
             {"(MIT", Kind::permissive},
             // Whole identifiers only: a word that merely contains one names nothing.
             {"LIMITED", Kind::other},
             {"Proprietary, Limited Use", Kind::other},
             {"UNLICENSED", Kind::other},
             {"Unlicense", Kind::permissive},
             {"Simplified BSD", Kind::permissive},
             {"GPLv3", Kind::copyleft},
             {"GNU GPL v2", Kind::copyleft},
             {"Apache2", Kind::permissive},
             {"0BSD", Kind::permissive},
             {"MIT License", Kind::permissive},
             {"Apache Software License OR MIT License", Kind::permissive},
             {"BSD License", Kind::permissive},
             {"CC0-1.0", Kind::permissive},
             {"CC-BY-4.0", Kind::other},
             {"Python-2.0", Kind::permissive},
             {"LicenseRef-MIT-like", Kind::other},
         })
        EXPECT_EQ(PackageLicenseKinds::classify(c.license), c.kind) << c.license.value_or("<none>");
}

TEST(PackageLicenseKind, SplitsOnlyAtTopLevel) {
    // The OR sits inside brackets, so the text comes back as one piece.
    EXPECT_EQ(PackageLicenseKinds::split("(MIT OR BSD) AND X", " OR "), std::vector<std::string>{"(MIT OR BSD) AND X"});
    EXPECT_EQ(PackageLicenseKinds::split("(MIT OR BSD) AND X", " AND "),
              (std::vector<std::string>{"(MIT OR BSD)", "X"}));
    // Two separators in a row leave an empty piece between them, which is kept.
    EXPECT_EQ(PackageLicenseKinds::split("A OR  OR B", " OR "), (std::vector<std::string>{"A", "", "B"}));
    // The separator includes its spaces, so the hyphenated OR doesn't match.
    EXPECT_EQ(PackageLicenseKinds::split("GPL-2.0-OR-LATER", " OR "), std::vector<std::string>{"GPL-2.0-OR-LATER"});
}

TEST(PackageLicenseKind, RawValuesAndTitles) {
    EXPECT_EQ(PackageLicenseKinds::fromRawValue("weakCopyleft"), Kind::weakCopyleft);
    EXPECT_EQ(PackageLicenseKinds::fromRawValue("weakcopyleft"), std::nullopt);
    L10n::setOverride(AppLanguage::de);
    EXPECT_EQ(PackageLicenseKinds::title(Kind::permissive), "Freizügig");
    EXPECT_EQ(PackageLicenseKinds::title(Kind::weakCopyleft), "Schwaches Copyleft");
    EXPECT_EQ(PackageLicenseKinds::title(Kind::other), "Andere");
    // The override would otherwise carry over into later tests. A failed EXPECT doesn't end the
    // test, so this line still runs when a title is wrong.
    L10n::setOverride(std::nullopt);
}

TEST(LicenseReport, CountsExactTextsAndWritesEveryKey) {
    Date when = *dates::parseISO8601("2025-03-02T14:05:09Z");
    LicenseReport report(when, {{"npm:a", "a", "1.0", "MIT", Kind::permissive},
                                {"npm:b", "b", "2.0", "MIT", Kind::permissive},
                                {"npm:c", "c", "3.0", "mit", Kind::permissive},
                                {"npm:d", "d", std::nullopt, std::nullopt, Kind::unknown},
                                {"npm:e", "e", "1", " ", Kind::unknown}});
    // Texts are counted as written: MIT and mit stay apart, and a single space is counted although
    // its kind is unknown. Package d has no licence and adds nothing, so five packages give a
    // total of four.
    EXPECT_EQ(report.counts, (std::map<std::string, int>{{"MIT", 2}, {"mit", 1}, {" ", 1}}));
    json j = report;
    EXPECT_EQ(
        j["packages"][3],
        BrindlewickJSON::parse(R"({"kind":"unknown","license":null,"name":"d","packageId":"npm:d","version":null})"));
    EXPECT_EQ(j["generatedAt"], "2025-03-02T14:05:09Z");
    LicenseReport back = BrindlewickJSON::decode<LicenseReport>(BrindlewickJSON::encode(j, true));
    EXPECT_EQ(back.packages, report.packages);
    EXPECT_EQ(back.counts, report.counts);

    // With no packages both members are still written, as an empty array and an empty object
    // rather than null.
    json empty = LicenseReport(when, {});
    EXPECT_EQ(empty["packages"], json::array());
    EXPECT_EQ(empty["counts"], json::object());

    json badKind = j;
    // Raw values are case-sensitive. The copy is valid in every other respect, so only this value
    // can cause the error.
    badKind["packages"][0]["kind"] = "Permissive";
    EXPECT_THROW(BrindlewickJSON::decode<LicenseReport>(badKind), DecodingError);
    json noCounts = j;
    // The counts are required on reading, even though the packages would be enough to work them
    // out again.
    noCounts.erase("counts");
    EXPECT_THROW(BrindlewickJSON::decode<LicenseReport>(noCounts), DecodingError);
}
