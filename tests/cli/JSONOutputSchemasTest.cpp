// The JSON the built binary prints, checked against the schema the handbook names for it: each document a
// user gets from `--json` validates, and a copy with an always-written key dropped does not.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <set>

#include "SchemaValidation.hpp"
#include "TestSupport.hpp"
#include "models/util/Text.hpp"
#include "models/BrindlewickJSON.hpp"

using namespace brindlewick::testing;
namespace text = brindlewick::text;
namespace fs = std::filesystem;
using json = nlohmann::json;
using Args = std::vector<std::string>;

namespace {

std::string formula(const std::string& name, const std::string& version, bool onRequest,
                    const std::vector<std::string>& dependencies = {}) {
    return json{{"name", name},
                {"full_name", name},
                {"desc", name + " tool"},
                {"versions", {{"stable", version}}},
                {"dependencies", dependencies},
                {"installed", json::array({json{{"version", version}, {"installed_on_request", onRequest}}})}}
        .dump();
}

std::string packfile(const std::string& hostname, const std::vector<json>& packages) {
    return json{{"format", "brindlewick-packfile"},
                {"schemaVersion", 2},
                {"exportedAt", "2026-12-01T10:00:00Z"},
                {"tool", {{"name", "brindlewick"}, {"version", "0.65.2"}}},
                {"host", {{"hostname", hostname}, {"osVersion", "15.1.0"}, {"architecture", "arm64"}}},
                {"packages", packages},
                {"pins", json::array()}}
        .dump(2);
}

json packfileEntry(const std::string& identifier, const std::string& version) {
    return {{"manager", "brew"}, {"identifier", identifier}, {"name", identifier}, {"version", version}, {"spec", nullptr}};
}

// The document with the member at `pointer` removed.
json without(json document, const std::string& pointer) {
    json::json_pointer path(pointer);
    document[path.parent_pointer()].erase(path.back());
    return document;
}

struct SchemaTest : ::testing::Test {
    TempDir dir;
    std::map<std::string, std::string> environment = isolatedEnvironment(dir);
    FakeProgram brew{dir / "bin", "brew"};
    FakeProgram pipx{dir / "bin", "pipx"};

    void SetUp() override {
        brew.on("--version", {"Homebrew 4.4.0\n"});
        brew.on("info --json=v2 --installed --formula",
                {"{\"formulae\":[" + formula("wget", "1.24.5", true, {"openssl@3"}) + "," +
                 formula("openssl@3", "3.3.0", false) + "]}"});
        brew.on("info --json=v2 --installed --cask", {R"({"casks":[]})"});
        brew.on("uses --installed openssl@3", {"wget\n"});
        brew.on("uses --installed wget", {""});
        brew.on("info --json=v2 --formula wget",
                {R"({"formulae":[{"name":"wget","full_name":"wget","versions":{"stable":"1.25.0"},"versioned_formulae":[]}]})"});
        brew.on("info --json=v2 --formula jq",
                {R"({"formulae":[{"name":"jq","full_name":"jq","versions":{"stable":"1.7.1"},"versioned_formulae":[]}]})"});
        pipx.on("--version", {"1.7.1\n"});
        pipx.on("list --json",
                {R"({"venvs":{"mkdocs":{"metadata":{"main_package":{"package":"mkdocs","package_version":"1.6.0"},
                     "injected_packages":{"mkdocs-material":{"package":"mkdocs-material","package_version":"9.5"}}}}}})"});
    }

    json printed(const Args& arguments) {
        auto result = runBinary(arguments, environment);
        EXPECT_EQ(result.exitCode, 0) << text::join(arguments, " ") << "\n" << result.err;
        try {
            return brindlewick::BrindlewickJSON::parse(result.out);
        } catch (const std::exception&) {
            ADD_FAILURE() << text::join(arguments, " ") << " printed no JSON: " << result.out << result.err;
            return json();
        }
    }
};

TEST_F(SchemaTest, WhatTheBinaryPrintsValidatesAndAWrittenKeyIsRequired) {
    dir.write("home/Left.json", packfile("office", {packfileEntry("wget", "1.24.5"), packfileEntry("ack", "3.0")}));
    dir.write("home/Right.json", packfile("laptop", {packfileEntry("wget", "1.25.0"), packfileEntry("jq", "1.7")}));
    ASSERT_EQ(runBinary({"pin", "brew:wget"}, environment).exitCode, 0);

    json versions = printed({"versions", "brew:wget", "--json"});
    json why = printed({"why", "brew:openssl@3", "--json"});
    json dependents = printed({"dependents", "brew:openssl@3", "brew:wget", "--json"});
    json comparison = printed({"compare", (dir / "home/Left.json").string(), (dir / "home/Right.json").string(), "--json"});
    json pins = printed({"pins", "--json"});
    json managers = printed({"managers", "list", "--json"});
    json plan = printed({"install", "brew:jq", "--dry-run", "--json"});
    json services = printed({"services", "list", "--json"});
    json extras = printed({"extras", "pipx:mkdocs", "--json"});
    json doctor = printed({"doctor", "check", "--json", "-m", "brew"});
    json conflicts = printed({"conflicts", "list", "--json"});

    ASSERT_TRUE(why.is_object() && dependents.is_array() && pins.is_array() && managers.is_array() && extras.is_array());
    ASSERT_FALSE(pins.empty());
    ASSERT_FALSE(managers.empty());
    ASSERT_FALSE(why["requiredBy"].empty()) << why;
    std::vector<SchemaCase> cases = {
        {"version-list", versions, true, "versions"},
        {"version-list", without(versions, "/canSwitch"), false, "versions without canSwitch"},
        {"why-report", why, true, "why"},
        {"why-report", without(why, "/requiredBy/0/cycle"), false, "why without a child's cycle"},
        {"dependents", dependents, true, "dependents"},
        {"dependents", without(dependents, "/0/blockedReason"), false, "dependents without blockedReason"},
        {"packfile-comparison", comparison, true, "compare"},
        {"packfile-comparison", without(comparison, "/differentVersions"), false, "compare without differentVersions"},
        {"pins", pins, true, "pins"},
        {"pins", without(pins, "/0/pinnedAt"), false, "pins without pinnedAt"},
        {"manager-list", managers, true, "managers list"},
        {"manager-list", without(managers, "/0/executablePath"), false, "managers list without executablePath"},
        {"install-plan", plan, true, "install --dry-run"},
        {"install-plan", without(plan, "/toInstall/0/version"), false, "install plan without an entry's version"},
        {"service-list", services, true, "services list"},
        {"edits", extras, true, "extras"},
        {"edits", json::array({1}), false, "extras holding a number"},
        {"doctor-report", doctor, true, "doctor"},
        {"conflict-report", conflicts, true, "conflicts"},
    };
    // Every key a doctor or conflicts report always writes is required: dropping any one fails.
    for (const auto& [schema, document] : {std::pair<std::string, json>{"doctor-report", doctor},
                                           std::pair<std::string, json>{"conflict-report", conflicts}}) {
        for (const auto& item : document.items())
            cases.push_back({schema, without(document, "/" + item.key()), false, schema + " without " + item.key()});
        for (const char* list : {"checks", "findings", "path", "fixes"})
            if (document.contains(list) && !document[list].empty())
                for (const auto& item : document[list][0].items())
                    cases.push_back({schema, without(document, "/" + std::string(list) + "/0/" + item.key()), false,
                                     schema + " without " + list + "[0]." + item.key()});
    }
    EXPECT_EQ(schemaMismatches(dir, cases), "done\n");
}

TEST(SchemaFiles, TheHandbookNamesExactlyTheSchemasThatShip) {
    TempDir dir;
    std::set<std::string> shipped;
    for (const auto& entry : fs::directory_iterator(BRINDLEWICK_SOURCE_DIR "/schemas"))
        if (entry.path().extension() == ".json") shipped.insert(entry.path().stem().string());
    for (const char* language : {"en", "de"}) {
        auto environment = isolatedEnvironment(dir);
        environment["BRINDLEWICK_LANG"] = language;
        auto guide = runBinary({"guide", "automation"}, environment);
        ASSERT_EQ(guide.exitCode, 0) << guide.err;
        std::string marker = std::string(language) == "en" ? "described by the JSON Schema files" : "JSON-Schema-Dateien";
        // The paragraph is wrapped: it runs from the line with the marker to the next empty line.
        std::string paragraph;
        bool inside = false;
        for (const auto& line : text::splitLines(guide.out)) {
            if (text::contains(line, marker)) inside = true;
            if (inside && text::trimmed(line).empty()) break;
            if (inside) paragraph += " " + line;
        }
        ASSERT_FALSE(paragraph.empty()) << guide.out;
        std::set<std::string> named;
        std::string rest = paragraph.substr(paragraph.find(':') + 1);
        for (std::string piece : text::split(rest, " ", true)) {
            while (!piece.empty() && (piece.back() == ',' || piece.back() == '.' || piece.back() == '`')) piece.pop_back();
            while (!piece.empty() && piece.front() == '`') piece.erase(0, 1);
            if (piece.empty() || piece == "and" || piece == "und") continue;
            named.insert(piece);
        }
        EXPECT_EQ(named, shipped) << language << ": " << paragraph;
    }
}

} // namespace
