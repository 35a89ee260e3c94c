/*
 * Turns a list of names that were not found into a single CLIError carrying an English and a
 * German sentence.
 */
#include "cli/MissingTargets.hpp"

#include "cli/CLIError.hpp"
#include "models/L10n.hpp"
#include "models/util/Text.hpp"

namespace brindlewick::MissingTargets {

namespace {
// Only the first "{}" is replaced, and the inserted names are not searched again, so a name that
// itself holds "{}" stays as typed.
std::string filledIn(const std::string& sentence, const std::string& names) {
    std::string text = sentence;
    if (auto at = text.find("{}"); at != std::string::npos) text.replace(at, 2, names);
    return text;
}
} // namespace

// One missing name picks the singular pair of sentences, two or more the plural pair.
void require(const std::vector<std::string>& missing, const Wording& wording) {
    if (missing.empty()) return;
    std::vector<std::string> shown;
    shown.reserve(missing.size());
    for (const auto& name : missing) shown.push_back(text::withInvisiblesEscaped(name));
    std::string names = text::join(shown, ", ");
    bool several = missing.size() > 1;
    throw CLIError(tr(filledIn(several ? wording.several : wording.one, names),
                      filledIn(several ? wording.severalGerman : wording.oneGerman, names)));
}

} // namespace brindlewick::MissingTargets
