#pragma once
// The tool's identity.
#include "models/BrindlewickVersion.hpp"

namespace brindlewick::BrindlewickInfo {
inline constexpr const char* name = "brindlewick";
inline constexpr const char* displayName = "Brindlewick";
inline constexpr const char* version = BRINDLEWICK_VERSION;
// The maker's web address, put into the User-Agent of HTTP requests. A build setting.
#ifndef BRINDLEWICK_WEBSITE
#define BRINDLEWICK_WEBSITE "https://brindlewick.app"
#endif
inline constexpr const char* website = BRINDLEWICK_WEBSITE;
} // namespace brindlewick::BrindlewickInfo
