#pragma once
// An empty folder of the tool's own under the temporary folder, removed with everything in it when the object
// goes (TreeRemoval::removeOwnFolder: never through a link, never on another file system).
#include <filesystem>
#include <map>
#include <string>

namespace brindlewick {

class OwnTemporaryFolder {
  public:
    // Makes "<TMPDIR of environment>/brindlewick-<purpose>-XXXXXX" (the system's /tmp without TMPDIR), only the
    // user may enter it. Throws LocalizedError naming the folder it could not be made in.
    OwnTemporaryFolder(const std::map<std::string, std::string>& environment, const std::string& purpose);
    ~OwnTemporaryFolder();
    OwnTemporaryFolder(const OwnTemporaryFolder&) = delete;
    OwnTemporaryFolder& operator=(const OwnTemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

} // namespace brindlewick
