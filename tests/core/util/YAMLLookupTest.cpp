/*
 * Checks a lookup that takes a scalar from YAML text by its key path, working more simply than a
 * YAML parser. Block scalars, empty values and missing keys give nullopt, and the first of two
 * equal keys wins. Several expectations differ from real YAML and pin the simpler reading.
 */
#include <gtest/gtest.h>

#include "core/util/YAMLLookup.hpp"

using namespace brindlewick;

namespace {

struct LookupCase {
    const char* document;
    std::vector<std::string> path;
    std::optional<std::string> expected;
};

TEST(YAMLLookup, FindsScalarsByKeyPath) {
    const char* receipt = "apiVersion: krew.googlecontainertools.github.com/v1alpha2\n"
                          "metadata:\n  name: ctx\n"
                          "spec:\n  version: v0.9.5\n  name: inner\n  caveats: |\n    Run it.\n"
                          "status:\n  source:\n    name: team\n";
    // A comment is cut before quotes are removed, so `'a # b'` becomes `'a`, whose lone quote
    // stays. Quotes go before the block-scalar check, so `">=1.2"` is taken for a folded block and
    // gives nullopt. The first child sets the indentation of a level: after `x` at six blanks, `b`
    // at two is not found.
    const LookupCase cases[] = {
        {"spec:\n  version: 0.4.4\n", {"spec", "version"}, "0.4.4"},
        {"spec:\n  version: 0.4.4\n", {"version"}, std::nullopt},
        {receipt, {"spec", "name"}, "inner"},
        {receipt, {"metadata", "name"}, "ctx"},
        {receipt, {"status", "source", "name"}, "team"},
        {receipt, {"spec", "caveats"}, std::nullopt},
        {receipt, {}, std::nullopt},
        {"a: >\n  folded\n", {"a"}, std::nullopt},
        {"a:\n", {"a"}, std::nullopt},
        {"a: \"\"\n", {"a"}, std::nullopt},
        {"a: 1.0 # the version\n", {"a"}, "1.0"},
        {"a: #hash\n", {"a"}, "#hash"},
        {"a: \"quoted\"\nb: 'single'\n", {"b"}, "single"},
        {"a: 'a # b'\n", {"a"}, "'a"},
        {"a: \"\n", {"a"}, "\""},
        {"a: \">=1.2\"\n", {"a"}, std::nullopt},
        {"name:value\n", {"name"}, "value"},
        {"names: x\n", {"name"}, std::nullopt},
        {"a: x\ty\n", {"a"}, "x  y"},
        {"a:\n\tb: 2\n", {"a", "b"}, "2"},
        {"- name: listed\nname: plain\n", {"name"}, "plain"},
        {"a:\n  x: 1\nb: 2\n", {"a", "b"}, std::nullopt},
        {"a:\n      x: 1\n  b: 2\n", {"a", "b"}, std::nullopt},
        {"a:\n# comment\n\n  b: 3\n", {"a", "b"}, "3"},
        {"a:\n  sub:\n    b: deep\n  b: level\n", {"a", "b"}, "level"},
        {"a: first\na: second\n", {"a"}, "first"},
        {"a: \u00a0spaced\u3000\n", {"a"}, "spaced"},
    };
    for (const auto& c : cases) EXPECT_EQ(YAMLLookup::value(c.document, c.path), c.expected) << c.document;
}

} // namespace
