#pragma once
// How package managers get installed on this Mac. For now only the folder Homebrew lives in.
#include <string>

namespace brindlewick::ManagerSetup {

// "/opt/homebrew" in a build for Apple silicon, "/usr/local" in a build for Intel: fixed by the build's
// architecture, never looked up.
const std::string& homebrewPrefix();

} // namespace brindlewick::ManagerSetup
