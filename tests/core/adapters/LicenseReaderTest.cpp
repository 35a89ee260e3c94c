/*
 * Checks how a licence declared in npm or Python package metadata becomes one short text, or
 * nothing. The table tests pass each row through the reader and print its label on a mismatch, so
 * a new rule needs just a new row. The Python reader is tried in two ways: on METADATA text
 * directly, and by site folder, name and version, where it must first find the dist-info folder.
 * Missing folders and unparsable content are expected to give nullopt, not an exception.
 */
#include "core/adapters/LicenseReader.hpp"

#include <gtest/gtest.h>

#include "TestSupport.hpp"

using namespace brindlewick;
using brindlewick::testing::TempDir;

namespace {

struct Case {
    const char* label;
    std::string content;
    std::optional<std::string> expected;
};

} // namespace

TEST(LicenseReaderTest, CleanDropsBlanksAndUnknown) {
    EXPECT_EQ(LicenseReader::clean("  MIT \n"), "MIT");
    EXPECT_EQ(LicenseReader::clean(" \t\n"), std::nullopt);
    EXPECT_EQ(LicenseReader::clean("UnKnOwN"), std::nullopt);
}

TEST(LicenseReaderTest, ReadsPackageJson) {
    // A license text decides even when it is blank or unknown; licenses is not consulted then.
    // Types from the licenses array are joined with OR, and entries without a type add nothing.
    const std::vector<Case> cases = {
        {"string with blanks", R"({"license": "  MIT  "})", "MIT"},
        {"unknown beats licenses", R"({"license": "unknown", "licenses": [{"type": "MIT"}]})", std::nullopt},
        {"blank beats licenses", R"({"license": "  ", "licenses": [{"type": "MIT"}]})", std::nullopt},
        {"object with type", R"({"license": {"type": "ISC", "url": "x"}})", "ISC"},
        {"licenses array", R"({"licenses": [{"type": "MIT"}, {"type": "Apache-2.0"}]})", "MIT OR Apache-2.0"},
        {"licenses without types", R"({"licenses": [{"url": "x"}]})", std::nullopt},
        {"licenses of strings", R"({"licenses": ["MIT"]})", std::nullopt},
        {"no licence", R"({"name": "x"})", std::nullopt},
        {"not an object", R"(["MIT"])", std::nullopt},
        {"not JSON", "license: MIT", std::nullopt},
    };
    for (const auto& c : cases) {
        // A fresh folder for each row keeps one row's package.json from answering for another.
        TempDir dir;
        dir.write("pkg/package.json", c.content);
        EXPECT_EQ(LicenseReader::npm(dir / "pkg"), c.expected) << c.label;
    }
    TempDir empty;
    EXPECT_EQ(LicenseReader::npm(empty / "missing"), std::nullopt);
}

TEST(LicenseReaderTest, ReadsMetadataHeader) {
    const std::string longText(41, 'x');
    // License-Expression wins wherever it stands, then a short License line, then the classifiers.
    // An unknown expression ends the search, but an unknown License line falls through. From a
    // classifier the last part counts: a name in parentheses is taken first, as "ISC License
    // (ISCL)" gives ISCL, otherwise the ending goes, so "Apache Software License" gives Apache.
    const std::vector<Case> cases = {
        {"expression wins", "Name: a\nLicense: BSD\nLicense-Expression: MIT OR Apache-2.0\n", "MIT OR Apache-2.0"},
        {"unknown expression ends the search",
         "License-Expression: UNKNOWN\nClassifier: License :: OSI Approved :: MIT License\n", std::nullopt},
        {"short License line", "Name: a\nLicense:   BSD-3-Clause  \n", "BSD-3-Clause"},
        {"later License line replaces", "License: GPL\nLicense: LGPL\n", "LGPL"},
        {"41 characters fall to the classifier",
         "License: " + longText + "\nClassifier: License :: OSI Approved :: MIT License\n", "MIT"},
        {"parenthesised short name", "Classifier: License :: OSI Approved :: Mozilla Public License 2.0 (MPL 2.0)\n",
         "MPL 2.0"},
        {"software licence suffix", "Classifier: License :: OSI Approved :: Apache Software License\n", "Apache"},
        {"classifiers in order",
         "Classifier: License :: OSI Approved :: MIT License\nClassifier: License :: OSI Approved :: BSD "
         "License\n",
         "MIT OR BSD"},
        {"unknown License line falls to classifiers",
         "License: UNKNOWN\nClassifier: License :: OSI Approved :: ISC License (ISCL)\n", "ISCL"},
        {"description is not read", "Name: a\n\nLicense: MIT\n", std::nullopt},
        {"other classifiers", "Classifier: Programming Language :: Python\n", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(LicenseReader::python(std::string_view(c.content)), c.expected) << c.label;
}

TEST(LicenseReaderTest, FindsDistInfoByGivenOrNormalisedName) {
    TempDir dir;
    // Foo.Bar-Baz is normalised to lower case with underscores for its dots and hyphens, giving
    // foo_bar_baz. Exact.Name below is found as given.
    dir.write("site/foo_bar_baz-1.0.dist-info/METADATA", "Name: Foo.Bar-Baz\nLicense: MIT\n");
    dir.write("site/Exact.Name-2.0.dist-info/METADATA", "License-Expression: ISC\n");
    dir.write("site/empty-1.0.dist-info/METADATA", "Name: empty\n");
    dir.write("site/Empty-1.0.dist-info/METADATA", "License: MIT\n");

    EXPECT_EQ(LicenseReader::python(dir / "site", "Foo.Bar-Baz", "1.0"), "MIT");
    EXPECT_EQ(LicenseReader::python(dir / "site", "Exact.Name", "2.0"), "ISC");
    // The version is part of the folder name, so a package present only as 1.0 gives nothing for
    // 2.0.
    EXPECT_EQ(LicenseReader::python(dir / "site", "Foo.Bar-Baz", "2.0"), std::nullopt);
    EXPECT_EQ(LicenseReader::python(dir / "nowhere", "Foo.Bar-Baz", "1.0"), std::nullopt);
    // The first readable file decides, even when it declares nothing.
    EXPECT_EQ(LicenseReader::python(dir / "site", "Empty", "1.0"), "MIT");
}
