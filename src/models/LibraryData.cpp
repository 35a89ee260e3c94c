#include "models/LibraryData.hpp"

#include "models/util/Text.hpp"

namespace brindlewick {

bool sameProfileName(const std::string& a, const std::string& b) {
    return text::compareCaseInsensitive(a, b) == 0;
}

const LibraryData::Profile* LibraryData::profile(const std::string& name) const {
    for (const auto& candidate : profiles)
        if (sameProfileName(candidate.name, name)) return &candidate;
    return nullptr;
}

LibraryError LibraryError::noSuchProfile(const std::string& name) {
    return LibraryError("There is no profile “" + name + "”.", "Es gibt kein Profil „" + name + "“.");
}

} // namespace brindlewick
