#pragma once
// The choice between English and German for every user-visible text.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace brindlewick {

enum class AppLanguage { en, de };

namespace AppLanguages {
const std::vector<AppLanguage>& allCases();
std::string rawValue(AppLanguage language);
// Exactly "en" or "de" (case-sensitive); anything else gives no language.
std::optional<AppLanguage> fromRawValue(const std::string& raw);
std::string nativeName(AppLanguage language);
} // namespace AppLanguages

void to_json(nlohmann::json& j, AppLanguage language);
void from_json(const nlohmann::json& j, AppLanguage& language);

class L10n {
  public:
    static constexpr const char* environmentKey = "BRINDLEWICK_LANG";

    // The override when one is set, else the system language. Never cached.
    static AppLanguage language();
    // BRINDLEWICK_LANG (first two characters, lower-cased) when it names en or de, else the first
    // preferred system language ("de…" gives German), else English.
    static AppLanguage systemLanguage();
    static void setOverride(std::optional<AppLanguage> language);

    // Where environment variables come from. The process environment by default; the program entry and
    // tests install their own view so that nothing reads a hidden global.
    using EnvironmentLookup = std::function<std::optional<std::string>(const std::string&)>;
    static void setEnvironmentLookup(EnvironmentLookup lookup);
    // Where the preferred system languages come from (language tags, first preferred first). By default
    // the first of LANGUAGE, LC_ALL, LC_MESSAGES, LANG that is set (see environmentValue); nothing reads a
    // system preference list unless a source is installed here.
    using PreferredLanguages = std::function<std::vector<std::string>()>;
    static void setPreferredLanguagesSource(PreferredLanguages source);

    static std::optional<std::string> environmentValue(const std::string& name);
    static std::vector<std::string> preferredLanguages();
};

// The English or German text by the language in force.
std::string tr(const std::string& english, const std::string& german);
// The English or German text by the given language; reads no state.
std::string tr(const std::string& english, const std::string& german, AppLanguage in);

// A count with its noun in the current language: "1 result" / "2 results", "1 Paket" / "2 Pakete". The
// singular is for exactly one, the plural for every other count (also 0), in both languages. The nouns are
// given with the words that belong between the number and the end of the phrase ("history entry could not be
// read" / "history entries could not be read").
std::string trCount(long long count, const std::string& englishOne, const std::string& englishMany,
                    const std::string& germanOne, const std::string& germanMany);

// Package IDs and names in messages stand in typographic quotes of the current language.
std::string quoted(const std::string& text);

} // namespace brindlewick
