/*
 * Checks how the app picks between English and German and how texts follow that choice. The order
 * pinned here is an in-process override first, then one environment variable, then the first
 * preferred language. LanguageSetting swaps the process-wide sources for the lifetime of one
 * object, so a case reads made-up values instead of the machine's own. Because that state is
 * shared, one setting has to be destroyed before the next is built.
 */
#include <gtest/gtest.h>

#include <map>

#include "models/BrindlewickJSON.hpp"
#include "models/L10n.hpp"

using namespace brindlewick;

namespace {

// Installs a fixed environment and leaves the system's preference list to the POSIX variables of that
// environment unless a list is given; restores the defaults afterwards.
class LanguageSetting {
  public:
    explicit LanguageSetting(std::map<std::string, std::string> environment,
                             std::optional<std::vector<std::string>> preferred = std::nullopt) {
        // The map is captured by value, so the lookup does not depend on how long the
        // constructor's argument lives.
        L10n::setEnvironmentLookup([environment](const std::string& name) -> std::optional<std::string> {
            auto it = environment.find(name);
            if (it == environment.end()) return std::nullopt;
            return it->second;
        });
        if (preferred) L10n::setPreferredLanguagesSource([list = *preferred] { return list; });
    }
    ~LanguageSetting() {
        // The constructor sets no override, but tests call setOverride while a setting is alive
        // and rely on this line to undo it.
        L10n::setOverride(std::nullopt);
        L10n::setEnvironmentLookup(nullptr);
        L10n::setPreferredLanguagesSource(nullptr);
    }
};

} // namespace

TEST(L10n, EnvironmentVariableDecidesBeforeSystem) {
    // A value that names no language falls through to the list: "fr" with de-DE gives de, and "
    // de" with en-US gives en because blanks are not trimmed. In the list the first entry decides,
    // so fr-FR before de-DE gives en.
    struct Case {
        std::optional<std::string> value;
        std::vector<std::string> preferred;
        AppLanguage language;
    } cases[] = {
        {"de", {"en-US"}, AppLanguage::de},         {"DE", {"en-US"}, AppLanguage::de},
        {"deutsch", {"en-US"}, AppLanguage::de},    {"de_AT.UTF-8", {"en-US"}, AppLanguage::de},
        {"english", {"de-DE"}, AppLanguage::en},    {"EN-us", {"de-DE"}, AppLanguage::en},
        {"EN", {"de-DE"}, AppLanguage::en},         {"fr", {"de-DE"}, AppLanguage::de},
        {"", {"de-DE"}, AppLanguage::de},           {" de", {"en-US"}, AppLanguage::en},
        {"d", {"de-CH"}, AppLanguage::de},          {std::nullopt, {"de-CH"}, AppLanguage::de},
        {std::nullopt, {"en-DE"}, AppLanguage::en}, {std::nullopt, {"fr-FR", "de-DE"}, AppLanguage::en},
        {std::nullopt, {"DE"}, AppLanguage::de},    {std::nullopt, {}, AppLanguage::en},
    };
    for (const auto& c : cases) {
        std::map<std::string, std::string> environment;
        // An unset variable stays out of the map, so the lookup answers nullopt for it and an
        // empty string for "". Both fall through to the list.
        if (c.value) environment[L10n::environmentKey] = *c.value;
        LanguageSetting setting(environment, c.preferred);
        EXPECT_EQ(L10n::systemLanguage(), c.language) << c.value.value_or("(unset)");
        EXPECT_EQ(L10n::language(), c.language);
    }
}

TEST(L10n, PosixLocaleVariablesStandInForThePreferenceList) {
    // LC_ALL beats LANG even when it is C, which leaves an empty list and therefore English. Empty
    // variables are passed over, LANGUAGE contributes its first entry, and de_DE.UTF-8 becomes
    // de-DE.
    struct Case {
        std::map<std::string, std::string> environment;
        std::vector<std::string> preferred;
        AppLanguage language;
    } cases[] = {
        {{{"LANG", "de_DE.UTF-8"}}, {"de-DE"}, AppLanguage::de},
        {{{"LANG", "de_DE.UTF-8"}, {"LC_ALL", "C"}}, {}, AppLanguage::en},
        {{{"LC_ALL", "POSIX"}}, {}, AppLanguage::en},
        {{{"LC_ALL", "C.UTF-8"}, {"LANG", "de_DE.UTF-8"}}, {}, AppLanguage::en},
        {{{"LANGUAGE", "de_CH:en"}, {"LANG", "en_US.UTF-8"}}, {"de-CH"}, AppLanguage::de},
        {{{"LC_MESSAGES", "de_AT"}, {"LANG", "en_GB.UTF-8"}}, {"de-AT"}, AppLanguage::de},
        {{{"LANGUAGE", ""}, {"LC_ALL", ""}, {"LANG", "de"}}, {"de"}, AppLanguage::de},
        {{}, {}, AppLanguage::en},
    };
    for (const auto& c : cases) {
        LanguageSetting setting(c.environment);
        EXPECT_EQ(L10n::preferredLanguages(), c.preferred);
        EXPECT_EQ(L10n::language(), c.language);
    }
}

TEST(L10n, OverrideWinsAndClearsWithinTheProcess) {
    LanguageSetting setting({{L10n::environmentKey, "de"}}, std::vector<std::string>{"en-US"});
    EXPECT_EQ(tr("Pinned", "Fixiert"), "Fixiert");
    // The environment still says de, so the English below comes from the override; clearing it
    // brings German back within the same setting.
    L10n::setOverride(AppLanguage::en);
    EXPECT_EQ(L10n::language(), AppLanguage::en);
    EXPECT_EQ(tr("Pinned", "Fixiert"), "Pinned");
    EXPECT_EQ(quoted("brew:wget"), "“brew:wget”");
    L10n::setOverride(std::nullopt);
    EXPECT_EQ(tr("Pinned", "Fixiert"), "Fixiert");
    EXPECT_EQ(quoted("brew:wget"), "„brew:wget“");
}

TEST(L10n, ExplicitLanguageReadsNoState) {
    LanguageSetting setting({{L10n::environmentKey, "en"}}, std::vector<std::string>{"en-US"});
    L10n::setOverride(AppLanguage::en);
    EXPECT_EQ(tr("Yes", "Ja", AppLanguage::de), "Ja");
    EXPECT_EQ(tr("Yes", "Ja", AppLanguage::en), "Yes");
}

TEST(AppLanguage, RawValuesNamesAndJSON) {
    EXPECT_EQ(AppLanguages::allCases(), (std::vector<AppLanguage>{AppLanguage::en, AppLanguage::de}));
    EXPECT_EQ(AppLanguages::fromRawValue("de"), AppLanguage::de);
    EXPECT_EQ(AppLanguages::fromRawValue("en"), AppLanguage::en);
    // Raw values must match exactly, unlike the environment variable, where "DE" is accepted.
    for (const char* raw : {"EN", "De", " en", "", "fr"})
        EXPECT_EQ(AppLanguages::fromRawValue(raw), std::nullopt) << raw;
    EXPECT_EQ(AppLanguages::nativeName(AppLanguage::de), "Deutsch");
    EXPECT_EQ(AppLanguages::nativeName(AppLanguage::en), "English");
    EXPECT_EQ(json(AppLanguage::de), "de");
    EXPECT_EQ(BrindlewickJSON::decode<AppLanguage>(json("en")), AppLanguage::en);
    EXPECT_THROW(BrindlewickJSON::decode<AppLanguage>(json("EN")), DecodingError);
}

TEST(LocalizedError, AnswersInTheLanguageWhenRead) {
    LanguageSetting setting({}, std::vector<std::string>{"en-US"});
    LocalizedError error("Not found", "Nicht gefunden");
    EXPECT_STREQ(error.what(), "Not found");
    // The error was built while English applied, yet the same object now answers in German, so the
    // choice is made in what().
    L10n::setOverride(AppLanguage::de);
    EXPECT_STREQ(error.what(), "Nicht gefunden");
}
