// The benchmarks' goals are one list (bench/Goals.hpp), and docs/building.md's table of benchmarks writes the
// same goals: a row per program and script, its goal column the list's texts of that benchmark joined by "; ".
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "BuildPaths.hpp"
#include "Goals.hpp"
#include "TestSupport.hpp"
#include "models/util/Text.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;

namespace {

std::string fileText(const fs::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The goal column of each row of the table under "## Benchmarks", by the first word of its first cell.
std::map<std::string, std::string> documentedGoals() {
    std::string document = fileText(fs::path(BRINDLEWICK_SOURCE_DIR) / "docs/building.md");
    auto start = document.find("\n## Benchmarks\n");
    auto end = document.find("\n## ", start + 1);
    std::map<std::string, std::string> rows;
    std::istringstream section(document.substr(start, end - start));
    for (std::string line; std::getline(section, line);) {
        if (!text::startsWith(line, "| `")) continue;
        std::string name = line.substr(3, line.find_first_of("` ", 3) - 3);
        auto last = line.rfind(" | ");
        rows[name] = line.substr(last + 3, line.size() - last - 3 - 2);
    }
    return rows;
}

} // namespace

TEST(BenchGoals, TheDocumentsTableWritesTheListsGoals) {
    std::map<std::string, std::string> listed;
    for (const auto& goal : bench::goals) {
        std::string& texts = listed[std::string(goal.benchmark)];
        texts += (texts.empty() ? "" : "; ") + std::string(goal.text);
    }
    auto documented = documentedGoals();
    // Every program of bench/ and both scripts have a row.
    std::vector<std::string> benchmarks = {"bench/edit-loop.sh", "bench/build-time.sh"};
    for (const auto& entry : fs::directory_iterator(fs::path(BRINDLEWICK_SOURCE_DIR) / "bench"))
        if (text::startsWith(entry.path().filename().string(), "bench_") && entry.path().extension() == ".cpp")
            benchmarks.push_back(entry.path().stem().string());
    for (const auto& benchmark : benchmarks) {
        auto row = documented.find(benchmark);
        ASSERT_NE(row, documented.end()) << benchmark << " has no row in docs/building.md";
        auto goals = listed.find(benchmark);
        EXPECT_EQ(row->second, goals == listed.end() ? "none: figures for information" : goals->second) << benchmark;
    }
    for (const auto& [benchmark, texts] : listed) EXPECT_TRUE(documented.count(benchmark)) << benchmark;
}

// The scripts read their limit with sed from the goal's line; each such line must be in the form they read.
TEST(BenchGoals, TheScriptsGoalsAreInTheLineFormTheyRead) {
    std::string list = fileText(fs::path(BRINDLEWICK_SOURCE_DIR) / "bench/Goals.hpp");
    for (const auto& goal : bench::goals) {
        if (!text::startsWith(goal.benchmark, "bench/")) continue;
        char limit[32];
        std::snprintf(limit, sizeof limit, "%g", goal.limit);
        std::string line = "{\"" + std::string(goal.benchmark) + "\", \"" + std::string(goal.id) +
                           "\", Bound::atMost, " + limit + ", \"";
        EXPECT_NE(list.find("\n    " + line), std::string::npos) << line;
        std::string script = fileText(fs::path(BRINDLEWICK_SOURCE_DIR) / goal.benchmark);
        EXPECT_NE(script.find("{\"" + std::string(goal.benchmark).replace(5, 1, "\\/") + "\""), std::string::npos)
            << goal.benchmark << " does not read its goal from bench/Goals.hpp";
    }
}
