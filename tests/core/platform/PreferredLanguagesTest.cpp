// The language choice takes the system's preference list where the platform keeps one (macOS), before the
// locale variables; where it keeps none, LANG and its kin stand in.
#include <gtest/gtest.h>

#include <map>

#include "core/platform/PreferredLanguages.hpp"

using namespace brindlewick;

TEST(PreferredLanguages, TheSystemListDecidesBeforeTheLocaleVariables) {
    std::map<std::string, std::string> environment{{"LANG", "de_DE.UTF-8"}};
    L10n::setEnvironmentLookup([environment](const std::string& name) -> std::optional<std::string> {
        auto it = environment.find(name);
        if (it == environment.end()) return std::nullopt;
        return it->second;
    });
    L10n::PreferredLanguages source = platform::preferredLanguagesSource();
    if (source) {
        L10n::setPreferredLanguagesSource(source);
        std::vector<std::string> list = source();
        bool german = !list.empty() && (list.front().rfind("de", 0) == 0 || list.front().rfind("DE", 0) == 0);
        EXPECT_EQ(L10n::language(), german ? AppLanguage::de : AppLanguage::en);
    } else {
        EXPECT_EQ(L10n::preferredLanguages(), std::vector<std::string>{"de-DE"});
        EXPECT_EQ(L10n::language(), AppLanguage::de);
    }
    L10n::setPreferredLanguagesSource(nullptr);
    L10n::setEnvironmentLookup(nullptr);
}
