/*
 * Turns a CVSS v3 vector string into its numeric base score. The text is first split into a
 * key-to-value map, then the weights are looked up in constant tables, and last the impact and
 * exploitability parts are combined and rounded up. A missing or unknown metric ends the
 * calculation without a score, which callers must keep apart from a score of 0.0.
 */
#include "core/audit/CVSS.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>

namespace brindlewick::CVSS {

namespace {

// The weight of a value in one of the CVSS v3.1 weight tables below; nothing for a value outside it.
std::optional<double> weight(const std::map<std::string_view, double>& table, const std::string& value) {
    auto found = table.find(value);
    if (found == table.end()) return std::nullopt;
    return found->second;
}

const std::map<std::string_view, double> attackVector{{"N", 0.85}, {"A", 0.62}, {"L", 0.55}, {"P", 0.2}};
const std::map<std::string_view, double> attackComplexity{{"L", 0.77}, {"H", 0.44}};
const std::map<std::string_view, double> privilegesUnchanged{{"N", 0.85}, {"L", 0.62}, {"H", 0.27}};
const std::map<std::string_view, double> privilegesChanged{{"N", 0.85}, {"L", 0.68}, {"H", 0.5}};
const std::map<std::string_view, double> userInteraction{{"N", 0.85}, {"R", 0.62}};
const std::map<std::string_view, double> impact{{"H", 0.56}, {"L", 0.22}, {"N", 0.0}};

} // namespace

double roundUp(double value) {
    // Works on hundred-thousandths as an integer: 4.02 becomes 402000, which is no multiple of
    // 10000, so 40 + 1 = 41 gives 4.1. 4.000001 rounds to 400000 and stays 4.0.
    auto integer = static_cast<std::int64_t>(std::llround(value * 100000.0));
    if (integer % 10000 == 0) return static_cast<double>(integer) / 100000.0;
    return static_cast<double>(integer / 10000 + 1) / 10.0;
}

std::optional<double> baseScore(std::string_view vector) {
    std::map<std::string, std::string> metrics;
    std::size_t start = 0;
    while (start <= vector.size()) {
        std::size_t end = vector.find('/', start);
        if (end == std::string_view::npos) end = vector.size();
        std::string_view component = vector.substr(start, end - start);
        // Advanced before any continue below, so a skipped component cannot stall the loop. After
        // the last component start is size + 1, which ends it.
        start = end + 1;
        std::size_t colon = component.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view key = component.substr(0, colon);
        std::string_view value = component.substr(colon + 1);
        // The value is everything after the first ":"; a component such as "A:B:C" keeps "B:C" and fails
        // the table look-up below when it matters.
        if (key.empty() || value.empty()) continue;
        metrics[std::string(key)] = std::string(value);
    }

    auto version = metrics.find("CVSS");
    // front() needs a non-empty value, which holds because empty values never enter the map.
    if (version == metrics.end() || version->second.front() != '3') return std::nullopt;
    auto scope = metrics.find("S");
    if (scope == metrics.end()) return std::nullopt;
    // Settled before the look-ups, since the scope selects both the privileges table and the
    // formulas.
    bool changed = scope->second == "C";

    auto metric = [&metrics](const char* key,
                             const std::map<std::string_view, double>& table) -> std::optional<double> {
        auto found = metrics.find(key);
        if (found == metrics.end()) return std::nullopt;
        return weight(table, found->second);
    };
    auto av = metric("AV", attackVector);
    auto ac = metric("AC", attackComplexity);
    auto pr = metric("PR", changed ? privilegesChanged : privilegesUnchanged);
    auto ui = metric("UI", userInteraction);
    auto c = metric("C", impact);
    auto i = metric("I", impact);
    auto a = metric("A", impact);
    if (!av || !ac || !pr || !ui || !c || !i || !a) return std::nullopt;

    double iss = 1.0 - (1.0 - *c) * (1.0 - *i) * (1.0 - *a);
    double impactScore = changed ? 7.52 * (iss - 0.029) - 3.25 * std::pow(iss - 0.02, 15) : 6.42 * iss;
    double exploitability = 8.22 * *av * *ac * *pr * *ui;
    // With no impact the changed-scope formula falls below zero (7.52 * -0.029), so the test is <=
    // and not ==. Without it, exploitability alone would give a score.
    if (impactScore <= 0) return 0.0;
    if (changed) return roundUp(std::min(1.08 * (impactScore + exploitability), 10.0));
    return roundUp(std::min(impactScore + exploitability, 10.0));
}

} // namespace brindlewick::CVSS
