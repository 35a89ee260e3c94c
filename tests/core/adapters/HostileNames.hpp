#pragma once
// The hostile names the adapter groups' tests hand to their adapters, and what every word an adapter builds
// from one must be: not empty, no control or bidirectional character, no option made of the name, and no
// piece that climbs out of a folder. Each group adds its own rule for absolute paths. The groups run their
// cases through one loop (runCases), and their refusals through another (expectRefusalsShownEscaped).
#include <gtest/gtest.h>

#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/process/CommandArguments.hpp"
#include "models/LocalizedError.hpp"

namespace brindlewick::hostile {

inline const std::vector<std::string>& texts() {
    static const std::vector<std::string> texts{"-rf",
                                                "--x=y",
                                                "--hostile",
                                                "ok\nrm",
                                                "ok\x1b[31mred",
                                                "ok\x7f",
                                                "ok\xc2\x85x",
                                                "\xe2\x80\xae"
                                                "evil",
                                                "ok\xe2\x81\xa6x",
                                                "../../../../usr",
                                                "../outside",
                                                "a/../../b",
                                                "/etc/passwd",
                                                "~/x",
                                                "$(touch pwned)",
                                                "`touch pwned`",
                                                "x\tz"};
    return texts;
}

inline bool holdsControl(const std::string& word) {
    for (size_t i = 0; i < word.size(); ++i) {
        auto c = static_cast<unsigned char>(word[i]);
        auto next = [&](size_t k) { return i + k < word.size() ? static_cast<unsigned char>(word[i + k]) : 0u; };
        if (c < 0x20 || c == 0x7F) return true;
        if (c == 0xC2 && next(1) >= 0x80 && next(1) <= 0x9F) return true;
        if (c == 0xE2 && next(1) == 0x80 && next(2) >= 0xAA && next(2) <= 0xAE) return true;
        if (c == 0xE2 && next(1) == 0x81 && next(2) >= 0xA6 && next(2) <= 0xA9) return true;
    }
    return false;
}

// The rules every word of `lists` keeps for this hostile text; `pathRule` adds a group's own check per word.
template <class PathRule> void expectHarmless(const std::vector<CommandArguments>& lists, const std::string& hostile,
                                              const std::string& label, PathRule pathRule) {
    for (const auto& list : lists) {
        for (const auto& word : list) {
            EXPECT_FALSE(word.empty()) << label;
            if (word.empty()) continue;
            EXPECT_FALSE(holdsControl(word)) << label << ": a word holds a control character";
            if (hostile.front() == '-')
                EXPECT_FALSE(word.front() == '-' && word.find(hostile) != std::string::npos)
                    << label << ": “" << word << "” became an option";
            for (const auto& piece : std::filesystem::path(word))
                EXPECT_NE(piece, "..") << label << ": “" << word << "” climbs out of its folder";
            pathRule(word);
        }
    }
}

using Lists = std::vector<CommandArguments>;

// One way a text reaches an adapter's argument functions; `benign` is a text that must pass, so that the case
// is known to build something at all.
struct Case {
    std::string label;
    std::string benign;
    std::function<Lists(const std::string&)> build;
};

// What a case may build from its benign text: some list holding it, or (skipped) also nothing at all, for a
// command the adapter does not offer.
enum class Absent { fails, skipped };

struct Outcome {
    // Hostile texts refused with a LocalizedError, and those built into lists the check looked at.
    std::size_t refused = 0;
    std::size_t built = 0;
};

// Builds every case from its benign text, which must pass and appear in some word, then from every hostile
// text: a LocalizedError is a refusal, any other failure fails the test, and what was built goes to
// `harmless(lists, hostile, label)`.
template <class Harmless>
Outcome runCases(const std::vector<Case>& cases, Harmless harmless, Absent absent = Absent::fails) {
    Outcome outcome;
    for (const auto& testCase : cases) {
        try {
            Lists benign = testCase.build(testCase.benign);
            if (benign.empty() && absent == Absent::skipped) continue;
            bool found = false;
            for (const auto& list : benign)
                for (const auto& word : list) found = found || word.find(testCase.benign) != std::string::npos;
            EXPECT_TRUE(found) << testCase.label << " does not build from “" << testCase.benign << "”";
        } catch (const std::exception& error) {
            ADD_FAILURE() << testCase.label << " refuses the benign “" << testCase.benign << "”: " << error.what();
        }
        for (const auto& hostile : texts()) {
            std::string label = testCase.label + " with “" + hostile + "”";
            try {
                harmless(testCase.build(hostile), hostile, label);
                ++outcome.built;
            } catch (const LocalizedError&) {
                ++outcome.refused;
            } catch (const std::exception& error) {
                ADD_FAILURE() << label << ": " << error.what();
            }
        }
    }
    return outcome;
}

// A check that refuses a text: `refuse` is handed `name` with a mark after it and must throw LocalizedError
// "“<the text, escaped>” <english>".
struct Refusal {
    std::string label;
    std::string name;
    std::function<void(const std::string&)> refuse;
    std::string english;
};

// A refused name is shown as it is, an escape sequence and a zero width space written out: cleaned for the
// terminal, "diff\x1b[8m" would show as "diff" and "diff\u200B" look exactly like it.
inline void expectRefusalsShownEscaped(const std::vector<Refusal>& refusals) {
    const std::pair<std::string, std::string> marks[] = {{"\x1b[8m", "\\u{1B}[8m"}, {"\u200B", "\\u{200B}"}};
    for (const auto& refusal : refusals) {
        for (const auto& [mark, escaped] : marks) {
            std::string shown = refusal.name + escaped;
            try {
                refusal.refuse(refusal.name + mark);
                ADD_FAILURE() << refusal.label << " took " << shown;
            } catch (const LocalizedError& error) {
                EXPECT_EQ(error.english(), "“" + shown + "” " + refusal.english) << refusal.label;
            }
        }
    }
}

} // namespace brindlewick::hostile
