#pragma once
// Paths the user writes with a leading tilde, and the user database's record of a user.
#include <filesystem>
#include <optional>
#include <string>

#include <sys/types.h>

namespace brindlewick {

struct UserRecord {
    std::string name;
    std::string home;
};

// The user database's record of the user id; nothing when there is none. Read with getpwuid_r: getpwuid
// answers in one buffer shared by the whole process, which the scan's and search's threads would overwrite
// under each other.
std::optional<UserRecord> userRecord(uid_t id);

// "~" alone or before "/" becomes homeDirectory; "~name" the home folder of that user from the user
// database. Any other text, and "~name" of an unknown user, is returned as it is.
std::string expandTilde(const std::string& value, const std::filesystem::path& homeDirectory);

} // namespace brindlewick
