/*
 * Checks the full YAML reading: parse turns text into a document or throws DocumentError naming
 * the source, and scalar then follows a key path through it. A path that ends at a mapping, a
 * sequence, null or an empty string gives nullopt, as does one that leads nowhere.
 */
#include <gtest/gtest.h>

#include "core/util/DocumentError.hpp"
#include "core/util/YAMLText.hpp"

using namespace brindlewick;

namespace {

struct LookupCase {
    const char* document;
    std::vector<std::string> path;
    std::optional<std::string> expected;
};

TEST(YAMLText, FindsScalarsByKeyPath) {
    const char* receipt = "apiVersion: krew.googlecontainertools.github.com/v1alpha2\n"
                          "metadata:\n  name: ctx\n"
                          "spec:\n  version: v0.9.5\n  name: inner\n  caveats: |\n    Run it.\n"
                          "status:\n  source:\n    name: team\n";
    // Here quotes, escapes, flow mappings, block scalars and aliases have their YAML meaning:
    // `use: *b` leads into the mapping anchored at `base`, so {"use", "v"} finds 7. Of several
    // documents in one text the first is read. A no-break space is part of the value and is not
    // trimmed.
    const LookupCase cases[] = {
        {"spec:\n  version: 0.4.4\n", {"spec", "version"}, "0.4.4"},
        {"spec:\n  version: 0.4.4\n", {"version"}, std::nullopt},
        {receipt, {"spec", "name"}, "inner"},
        {receipt, {"metadata", "name"}, "ctx"},
        {receipt, {"status", "source", "name"}, "team"},
        {receipt, {"spec", "caveats"}, "Run it.\n"},
        {receipt, {}, std::nullopt},
        {receipt, {"spec"}, std::nullopt},
        {receipt, {"spec", "version", "deeper"}, std::nullopt},
        {"a: >\n  folded\n  text\n", {"a"}, "folded text\n"},
        {"a:\n", {"a"}, std::nullopt},
        {"a: ~\n", {"a"}, std::nullopt},
        {"a: \"\"\n", {"a"}, std::nullopt},
        {"a: [1, 2]\n", {"a"}, std::nullopt},
        {"a: 1.0 # the version\n", {"a"}, "1.0"},
        {"a: \"quoted\"\nb: 'single'\n", {"b"}, "single"},
        {"a: 'a # b'\n", {"a"}, "a # b"},
        {"a: \">=1.2\"\n", {"a"}, ">=1.2"},
        {"a: \"x\\ty\"\n", {"a"}, "x\ty"},
        {"a: {b: flow}\n", {"a", "b"}, "flow"},
        {"names: x\n", {"name"}, std::nullopt},
        {"- name: listed\n", {"name"}, std::nullopt},
        {"just text\n", {"name"}, std::nullopt},
        {"", {"name"}, std::nullopt},
        {"a:\n  x: 1\nb: 2\n", {"a", "b"}, std::nullopt},
        {"a:\n# comment\n\n  b: 3\n", {"a", "b"}, "3"},
        {"a:\n  sub:\n    b: deep\n  b: level\n", {"a", "b"}, "level"},
        {"base: &b {v: 7}\nuse: *b\n", {"use", "v"}, "7"},
        {"first: 1\n---\nsecond: 2\n", {"first"}, "1"},
        {"a: \u00a0spaced\n", {"a"}, "\u00a0spaced"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(YAMLText::scalar(YAMLText::parse(c.document, "test.yaml"), c.path), c.expected) << c.document;
}

TEST(YAMLText, RefusesTextThatIsNotYAML) {
    // The last case opens 100000 brackets and closes them all, so only its depth is wrong. It must
    // end in a DocumentError and not exhaust the stack.
    const std::pair<const char*, std::string> broken[] = {
        {"a flow sequence left open", "spec:\n  version: [\n"},
        {"a flow mapping left open", "a: {b: 1\n"},
        {"a mapping key inside a scalar line", "a: b: c\n"},
        {"indentation that breaks the mapping", "a:\n    b: 1\n  c: 2\n"},
        {"a tab as indentation", "a:\n\tb: 2\n"},
        {"an unknown alias", "a: *nothing\n"},
        {"nesting deeper than yaml-cpp reads", std::string(100000, '[') + std::string(100000, ']')},
    };
    for (const auto& [title, text] : broken) {
        SCOPED_TRACE(title);
        EXPECT_THROW(YAMLText::parse(text, "test.yaml"), DocumentError);
    }
    try {
        YAMLText::parse("spec:\n  version: [\n", "/k/receipts/x.yaml");
        FAIL() << "no error";
    } catch (const DocumentError& error) {
        EXPECT_EQ(error.english(),
                  "“/k/receipts/x.yaml” is not valid YAML (line 3, column 1: end of sequence flow not found)");
        EXPECT_EQ(error.german(), "„/k/receipts/x.yaml“ ist kein gültiges YAML (Zeile 3, Spalte 1)");
    }
}

} // namespace
