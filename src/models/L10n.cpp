/*
 * Decides whether texts appear in English or German and supplies the helpers that pick one of two
 * given texts. A lookup asks the override first, then the language remembered for the installed
 * hooks, and only then works it out from the environment and the preferred languages. The shared
 * state lives in function-local statics behind two mutexes, one for the override and one for the
 * hooks with everything derived from them. Hooks are always called with neither mutex held.
 */
#include "models/L10n.hpp"

#include <cctype>
#include <cstdlib>
#include <memory>
#include <mutex>

#include <nlohmann/json.hpp>

#include "models/LocalizedError.hpp"

namespace brindlewick {

namespace {

// Guards the override only. Being a local static, it is created on first use, so it also works for
// callers that run during static initialisation.
std::mutex& overrideLock() {
    static std::mutex lock;
    return lock;
}
std::optional<AppLanguage>& overrideValue() {
    static std::optional<AppLanguage> value;
    return value;
}

// Guards both hooks, the remembered language and the generation, which have to change together.
std::mutex& sourcesLock() {
    static std::mutex lock;
    return lock;
}
// Shared, so that a lookup takes the hook without copying it: a hook holds the whole environment, and every
// translated text looks the language up.
std::shared_ptr<const L10n::EnvironmentLookup>& lookupHook() {
    static std::shared_ptr<const L10n::EnvironmentLookup> hook;
    return hook;
}
std::shared_ptr<const L10n::PreferredLanguages>& preferredHook() {
    static std::shared_ptr<const L10n::PreferredLanguages> hook;
    return hook;
}
// The language the installed hooks give, worked out once: every translated text asks for it, and the hooks
// answer the same until one is replaced. Without a hook the process environment is read every time.
std::optional<AppLanguage>& hookedLanguage() {
    static std::optional<AppLanguage> value;
    return value;
}
// Counts the replacements of a hook, so that a language worked out while one was replaced is not kept.
unsigned long& hookGeneration() {
    static unsigned long generation = 0;
    return generation;
}

// Copies the value at once, because the pointer from getenv may not outlive a later change to the
// environment. A variable set to nothing gives an empty string, not nullopt.
std::optional<std::string> processEnvironment(const std::string& name) {
    if (const char* value = std::getenv(name.c_str())) return std::string(value);
    return std::nullopt;
}

// Outside macOS there is no preference list: the POSIX locale variables stand in for it. LANGUAGE is a
// colon-separated list whose first entry counts; "C" and "POSIX" name no language.
std::vector<std::string> posixPreferredLanguages() {
    // The first variable with a usable entry decides. With LANGUAGE unset and LC_ALL as
    // de_DE.UTF-8, the part from the dot on is cut and the result is de-DE.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        auto value = L10n::environmentValue(name);
        if (!value || value->empty()) continue;
        std::string first = value->substr(0, value->find(':'));
        if (first.empty()) continue;
        std::string base = first.substr(0, first.find('.'));
        // Ends the search instead of trying the next variable, so LC_ALL=C wins over LANG=de_DE.
        // C.UTF-8 counts too, as its suffix is already gone.
        if (base == "C" || base == "POSIX") return {};
        for (auto& c : base)
            if (c == '_') c = '-';
        return {base};
    }
    return {};
}

std::string lower(std::string text) {
    // The cast to unsigned char is needed: tolower is undefined for negative values, which bytes
    // above 127 become where char is signed.
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

const std::vector<AppLanguage>& AppLanguages::allCases() {
    static const std::vector<AppLanguage> all{AppLanguage::en, AppLanguage::de};
    return all;
}

std::string AppLanguages::rawValue(AppLanguage language) { return language == AppLanguage::de ? "de" : "en"; }

std::optional<AppLanguage> AppLanguages::fromRawValue(const std::string& raw) {
    if (raw == "en") return AppLanguage::en;
    if (raw == "de") return AppLanguage::de;
    return std::nullopt;
}

std::string AppLanguages::nativeName(AppLanguage language) {
    return language == AppLanguage::de ? "Deutsch" : "English";
}

void to_json(nlohmann::json& j, AppLanguage language) { j = AppLanguages::rawValue(language); }

void from_json(const nlohmann::json& j, AppLanguage& language) {
    // Checked before get, so that a wrong type is reported as a DecodingError with both texts and
    // not as an exception of the JSON library.
    if (!j.is_string()) throw DecodingError("a language must be a string", "eine Sprache muss ein Text sein");
    auto value = AppLanguages::fromRawValue(j.get<std::string>());
    if (!value) throw DecodingError::unknownValue(j.get<std::string>());
    language = *value;
}

AppLanguage L10n::language() {
    std::optional<AppLanguage> current;
    {
        std::lock_guard guard(overrideLock());
        current = overrideValue();
    }
    if (current) return *current;
    unsigned long generation = 0;
    {
        std::lock_guard guard(sourcesLock());
        if (hookedLanguage()) return *hookedLanguage();
        generation = hookGeneration();
    }
    // Runs without a lock: it reaches environmentValue, which takes sourcesLock itself, and
    // locking a std::mutex twice in one thread is undefined behaviour.
    AppLanguage language = systemLanguage();
    std::lock_guard guard(sourcesLock());
    // If the generation was 4 above and a setter has made it 5 meanwhile, the result is returned
    // but not kept. Without an environment hook nothing is kept, even when a preferred-languages
    // source is installed.
    if (lookupHook() && hookGeneration() == generation) hookedLanguage() = language;
    return language;
}

AppLanguage L10n::systemLanguage() {
    if (auto value = environmentValue(environmentKey)) {
        // A value shorter than two characters is fine for substr. DE_at gives de; fr matches
        // neither language and falls through to the preferred languages.
        std::string head = lower(value->substr(0, 2));
        if (head == "en") return AppLanguage::en;
        if (head == "de") return AppLanguage::de;
    }
    auto preferred = preferredLanguages();
    std::string first = preferred.empty() ? "en" : lower(preferred.front());
    // Searching backwards from position 0 tests for a prefix only. Just the first entry counts, so
    // the list fr, de gives English.
    return first.rfind("de", 0) == 0 ? AppLanguage::de : AppLanguage::en;
}

// Leaves the remembered hook language alone, so passing nullopt simply uncovers it again.
void L10n::setOverride(std::optional<AppLanguage> language) {
    std::lock_guard guard(overrideLock());
    overrideValue() = language;
}

void L10n::setEnvironmentLookup(EnvironmentLookup lookup) {
    // An empty function becomes a null hook, which brings back the process environment; calling an
    // empty std::function would throw.
    auto hook = lookup ? std::make_shared<const EnvironmentLookup>(std::move(lookup)) : nullptr;
    std::lock_guard guard(sourcesLock());
    lookupHook() = std::move(hook);
    hookedLanguage().reset();
    ++hookGeneration();
}

void L10n::setPreferredLanguagesSource(PreferredLanguages source) {
    auto hook = source ? std::make_shared<const PreferredLanguages>(std::move(source)) : nullptr;
    std::lock_guard guard(sourcesLock());
    preferredHook() = std::move(hook);
    // Has to happen under the same lock as the replacement, or a lookup in between could return
    // the language of the old source.
    hookedLanguage().reset();
    ++hookGeneration();
}

std::optional<std::string> L10n::environmentValue(const std::string& name) {
    std::shared_ptr<const EnvironmentLookup> hook;
    {
        std::lock_guard guard(sourcesLock());
        // Takes a share under the lock and calls the hook after releasing it. The hook may then
        // call back into L10n, and it stays alive even if it is replaced during the call.
        hook = lookupHook();
    }
    return hook ? (*hook)(name) : processEnvironment(name);
}

std::vector<std::string> L10n::preferredLanguages() {
    std::shared_ptr<const PreferredLanguages> hook;
    {
        std::lock_guard guard(sourcesLock());
        hook = preferredHook();
    }
    // The fallback reads its variables through environmentValue, so an installed environment hook
    // governs it as well.
    return hook ? (*hook)() : posixPreferredLanguages();
}

std::string tr(const std::string& english, const std::string& german) {
    return L10n::language() == AppLanguage::de ? german : english;
}

std::string tr(const std::string& english, const std::string& german, AppLanguage in) {
    return in == AppLanguage::de ? german : english;
}

std::string trCount(long long count, const std::string& englishOne, const std::string& englishMany,
                    const std::string& germanOne, const std::string& germanMany) {
    std::string number = std::to_string(count);
    bool one = count == 1;
    return tr(number + " " + (one ? englishOne : englishMany), number + " " + (one ? germanOne : germanMany));
}

// The German closing mark is the same character as the English opening one, so the two pairs must
// not be made alike.
std::string quoted(const std::string& text) { return tr("“" + text + "”", "„" + text + "“"); }

// The language is chosen when what() is called, not when the error is thrown. The pointer belongs
// to the error object and must not be used after it is gone.
const char* LocalizedError::what() const noexcept {
    return L10n::language() == AppLanguage::de ? german_.c_str() : english_.c_str();
}

} // namespace brindlewick
