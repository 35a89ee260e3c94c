#pragma once
// The tool's configuration folder, where every store of its own lies (pins, previous versions, the action
// journal and lock, the history, shell edits, auto-update settings, the library). Decided here alone, so
// every store agrees on it.
#include <filesystem>

namespace brindlewick {
class Environment;
struct Context;
} // namespace brindlewick

namespace brindlewick::ConfigFolder {

// BRINDLEWICK_CONFIG_DIR when set and not empty ("~" and "~user" expanded, a relative value taken against
// the working folder, nothing else changed), else <home>/Library/Application Support/Brindlewick. Never
// creates anything: each store creates the folder (0700) when it first writes.
std::filesystem::path resolve(const Context& context);
std::filesystem::path resolve(const Environment& environment, const std::filesystem::path& homeDirectory,
                              const std::filesystem::path& workingDirectory);

} // namespace brindlewick::ConfigFolder
