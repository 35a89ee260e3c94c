#include "core/setup/ManagerSetup.hpp"

namespace brindlewick {

const std::string& ManagerSetup::homebrewPrefix() {
#if defined(__aarch64__) || defined(__arm64__)
    static const std::string prefix = "/opt/homebrew";
#else
    static const std::string prefix = "/usr/local";
#endif
    return prefix;
}

} // namespace brindlewick
