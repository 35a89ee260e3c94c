#include "core/util/HomePaths.hpp"

#include <array>
#include <optional>

#include <pwd.h>

namespace brindlewick {

namespace fs = std::filesystem;

namespace {

// The home folder of a named user from the user database; nothing when there is no such user.
std::optional<fs::path> homeOfUser(const std::string& user) {
    std::array<char, 16384> buffer{};
    struct passwd entry{};
    struct passwd* result = nullptr;
    if (::getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &result) != 0 || !result || !result->pw_dir)
        return std::nullopt;
    return fs::path(result->pw_dir);
}

} // namespace

std::optional<UserRecord> userRecord(uid_t id) {
    std::array<char, 16384> buffer{};
    struct passwd entry{};
    struct passwd* result = nullptr;
    if (::getpwuid_r(id, &entry, buffer.data(), buffer.size(), &result) != 0 || !result) return std::nullopt;
    return UserRecord{result->pw_name ? result->pw_name : "", result->pw_dir ? result->pw_dir : ""};
}

// "~" alone or before "/" is the current home folder; "~name" the home of that user. An unknown user
// leaves the text as it is.
std::string expandTilde(const std::string& value, const fs::path& homeDirectory) {
    if (value.empty() || value[0] != '~') return value;
    std::size_t slash = value.find('/');
    std::string user = value.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    std::string rest = slash == std::string::npos ? std::string() : value.substr(slash);
    std::optional<fs::path> home = user.empty() ? std::optional<fs::path>(homeDirectory) : homeOfUser(user);
    if (!home) return value;
    std::string base = home->string();
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    if (base == "/" && !rest.empty()) return rest;
    return base + rest;
}

} // namespace brindlewick
