#pragma once
// The user's preferred languages as the system keeps them, for the language choice.
#include "models/L10n.hpp"

namespace brindlewick::platform {

// On macOS the list from the user's language settings (CFLocaleCopyPreferredLanguages: language tags such
// as "de-CH", first preferred first), which a process that launchd starts without LANG sees as well.
// Elsewhere there is no such list: an empty function, and the language choice keeps its default, the POSIX
// locale variables.
L10n::PreferredLanguages preferredLanguagesSource();

} // namespace brindlewick::platform
