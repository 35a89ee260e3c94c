#pragma once
// Small facts of the user's environment that several adapters read the same way: the home folder of an
// environment map and the values of its variables.
#include <filesystem>
#include <map>
#include <string>

namespace brindlewick::ManagerEnvironment {

// HOME of the map when present and not empty, else the account's home folder from the user database
// ("/" when even that is unknown).
std::filesystem::path home(const std::map<std::string, std::string>& environment);

// The tool's own process environment, for the few places that have no context at hand (locating a program,
// building arguments and usage hints).
const std::map<std::string, std::string>& processEnvironment();

// The value of a variable, or nothing when absent.
const std::string* find(const std::map<std::string, std::string>& environment, const std::string& name);

} // namespace brindlewick::ManagerEnvironment
