#include "core/util/URLCredentials.hpp"

#include "models/util/Regex.hpp"

namespace brindlewick {

std::string maskURLCredentials(const std::string& text) {
    if (text.find("://") == std::string::npos) return text;
    // Everything up to the last "@" before the path: a password may hold "@" itself, and a user part alone
    // is often a token ("https://<token>@host").
    static const Regex userInfo(R"(([A-Za-z][A-Za-z0-9+.-]*://)[^/\s]*@)");
    return userInfo.replace(text, "$1***@");
}

} // namespace brindlewick
