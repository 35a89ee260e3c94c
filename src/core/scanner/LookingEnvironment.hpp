#pragma once
// What the managers' programs are told while the tool only looks (a scan, a version or listing probe), so that
// looking leaves nothing in the user's home folder: a folder of our own under the temporary folder takes what
// some managers write on every run (cpanm's work folder and build log, npm's cache and debug logs), and pip
// keeps no cache and skips its own version check. The folder goes when the last copy of the object goes.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace brindlewick {

class OwnTemporaryFolder;

class LookingEnvironment {
  public:
    // Makes the folder under TMPDIR of `environment` (the system's /tmp without one). When it cannot be made,
    // only the variables that need no folder are given: a scan never fails for want of it.
    explicit LookingEnvironment(const std::map<std::string, std::string>& environment);
    ~LookingEnvironment();
    LookingEnvironment(const LookingEnvironment&) = delete;
    LookingEnvironment& operator=(const LookingEnvironment&) = delete;

    // The variables to add to (and win over) the environment of every looking run.
    const std::map<std::string, std::string>& variables() const { return variables_; }

  private:
    std::unique_ptr<OwnTemporaryFolder> folder_;
    std::map<std::string, std::string> variables_;
};

} // namespace brindlewick
