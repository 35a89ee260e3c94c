/*
 * Hands the language choice a function rather than a finished list, so on macOS the settings are
 * read whenever that function is called. Elsewhere the function is empty and must be tested before
 * a call.
 */
#include "core/platform/PreferredLanguages.hpp"

#ifdef __APPLE__
#include <CoreFoundation/CoreFoundation.h>
#endif

namespace brindlewick::platform {

#ifdef __APPLE__
namespace {

std::vector<std::string> systemPreferredLanguages() {
    std::vector<std::string> tags;
    // A Copy function gives us ownership, hence the CFRelease below; the array's elements are only
    // borrowed.
    CFArrayRef languages = CFLocaleCopyPreferredLanguages();
    if (!languages) return tags;
    for (CFIndex i = 0, count = CFArrayGetCount(languages); i < count; ++i) {
        const void* value = CFArrayGetValueAtIndex(languages, i);
        if (!value || CFGetTypeID(value) != CFStringGetTypeID()) continue;
        char buffer[128];
        // A tag that does not fit the buffer with its final zero is left out, not cut short.
        if (CFStringGetCString(static_cast<CFStringRef>(value), buffer, sizeof buffer, kCFStringEncodingUTF8))
            tags.emplace_back(buffer);
    }
    CFRelease(languages);
    return tags;
}

} // namespace

L10n::PreferredLanguages preferredLanguagesSource() { return systemPreferredLanguages; }
#else
L10n::PreferredLanguages preferredLanguagesSource() { return {}; }
#endif

} // namespace brindlewick::platform
